#pragma once

// What the host makes of the bench's pattern words, model by model: the simulated units send
// "ramp" and "ramp16" words, and each format decodes them its own way (12-bit blocks, gain
// adjustment to the saturation level the unit keeps, the Blaze's rescaling). Written from the
// formats, not from the host's decoders, so that a misread format shows.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "device/models/FBPModels.h"
#include "device/models/LegacyModels.h"

namespace spectro::test {

// Word j of spectrum n (counted from the unit's opening) of a bench pattern.
inline std::uint16_t patternWord(const std::string& pattern, std::uint64_t n, std::size_t j) {
    if (pattern == "ramp") return static_cast<std::uint16_t>((7 * n + j) % 4096);
    return static_cast<std::uint16_t>((40503 * (n + 1) + 1031 * j) % 65536);
}

// The saturation level the simulated units keep in information slot 17, by where the model
// looks for it; a model without one is not rescaled.
inline double simulatedSaturation(const LegacyModelRow& row) {
    switch (row.gainReference) {
        case GainReference::SaturationSlot:
            return 62000;
        case GainReference::SaturationSlotMayaPro:
        case GainReference::SaturationSlotNIRQuest:
            return 60000;
        case GainReference::None:
            break;
    }
    return row.spectrometer.maxIntensity;
}

// The saturation level against which the host rescales the row's words to the model's maximum
// intensity, or none where it takes them as they are (12-bit blocks keep their low 12 bits).
inline std::optional<double> rescaledAgainst(const LegacyModelRow& row) {
    switch (row.format) {
        case LegacySpectrumFormat::Legacy2K:
        case LegacySpectrumFormat::HRFPGA:
        case LegacySpectrumFormat::FPGA:
        case LegacySpectrumFormat::QE:
            return std::nullopt;
        case LegacySpectrumFormat::MayaPro:
        case LegacySpectrumFormat::USBFPGA:
        case LegacySpectrumFormat::NIRQuest:
        case LegacySpectrumFormat::Jaz:
        case LegacySpectrumFormat::FlameNIR:
            return simulatedSaturation(row);
    }
    return std::nullopt;
}

// A rescaled format (the Blaze's) scales to the saturation level its simulated unit reports
// (60000) under its ceiling; the other framed models send their words as they are.
inline std::optional<double> rescaledAgainst(const FBPModelRow& row) {
    if (row.format != FBPSpectrumFormat::Pixels16Rescaled) return std::nullopt;
    return 60000;
}

// What a single spectrum of the row's format holds for word w.
inline double decodedWord(const LegacyModelRow& row, std::uint16_t w) {
    if (row.format == LegacySpectrumFormat::Legacy2K) return w & 0x0FFF;
    const std::optional<double> S = rescaledAgainst(row);
    if (!S) return w;
    const double M = row.spectrometer.maxIntensity;
    if (row.format == LegacySpectrumFormat::MayaPro) return std::min(M, w * (M / *S));
    return std::min(M, (w * M) / *S);
}

inline double decodedWord(const FBPModelRow& row, std::uint16_t w) {
    const std::optional<double> S = rescaledAgainst(row);
    if (!S) return w;
    const double M = row.spectrometer.maxIntensity;
    return std::min(M, (w * M) / *S);
}

// What a burst of the named model holds for word w. The raw-pipe collection of the HR2000+
// and the Maya2000Pro converts its words without gain adjustment.
inline std::function<double(std::uint16_t)> burstWordDecoder(const std::string& model,
                                                             bool throughCollection) {
    if (throughCollection) return [](std::uint16_t w) { return static_cast<double>(w); };
    for (const LegacyModelRow* row : models::legacyModelRows())
        if (row->name == model) return [row](std::uint16_t w) { return decodedWord(*row, w); };
    for (const FBPModelRow* row : models::fbpModelRows())
        if (row->name == model) return [row](std::uint16_t w) { return decodedWord(*row, w); };
    return {};
}

}  // namespace spectro::test
