#pragma once

#include <cstdint>
#include <span>

namespace quillfen {

// Spectra are stored as 16-bit counts. The conversion is the one the HDF5 library applies to a
// double written into an unsigned 16-bit dataset, done here so that a save does not pay the
// library's general-purpose conversion: a value is cut towards zero (12.9 becomes 12), values
// from 65535 up (+infinity too) become 65535, and negative values, -0, NaN and -infinity 0.
std::uint16_t storedCount(double value);

// The same over a row of values; `counts` is at least as long as `values`.
void toStoredCounts(std::span<const double> values, std::span<std::uint16_t> counts);

// The counts of `values` as the file stores them, little-endian, at `bytes` (two bytes per
// value, at any address: a file places its data at any byte).
void storeLittleEndianCounts(std::span<const double> values, std::uint8_t* bytes);

}  // namespace quillfen
