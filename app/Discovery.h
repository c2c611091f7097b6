#pragma once

#include <string>
#include <vector>

#include "app/SpectrometerRecord.h"
#include "device/api/SpectroWrapper.h"

namespace quillfen {

// The console line for a unit that is there but cannot be opened: "Spectrometer on bus 003,
// address 007 cannot be opened: LIBUSB_ERROR_ACCESS (see "Permissions" in the README)".
std::string cannotBeOpenedLine(const std::string& where, const std::string& error);

// The serial number of the unit in an open slot; empty with the facade's code in *code when it
// cannot be read.
std::string readSerialNumber(spectro::SpectroWrapper& facade, int slot, int* code);

// Opens every facade slot, identifies the unit in it and gives it to the record with its serial
// number (or to a placeholder); units no record wants are closed again. Returns the number of
// units that were connected.
int discoverSpectrometers(spectro::SpectroWrapper& facade,
                          std::vector<SpectrometerRecord>& records);

// Drops the records that hold no device and reports what is missing.
void pruneUnmatched(std::vector<SpectrometerRecord>& records, int connectedCount);

// Releases every matched record's buffers and closes its slot, then, unless automatic, waits
// for Enter.
void closeSpectrometers(spectro::SpectroWrapper* facade, std::vector<SpectrometerRecord>& records,
                        bool automatic);

}  // namespace quillfen
