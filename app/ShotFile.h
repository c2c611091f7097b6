#pragma once

#include "app/SpectrometerRecord.h"

namespace quillfen {

// Writes the record's burst as an HDF5 file at its expanded data file path, through a temporary
// file in the same folder, so that no broken file is ever left under the final name. An existing
// file (a repeated shot number) is kept as a numbered backup, with a warning. Returns true when
// the file is in place. A failure is reported with the path and the reason on the console and as
// an error status line with the alias as device (taking consoleMutex); the burst is then written
// as a rescue copy into the working folder or the temporary folder where possible, and the
// function returns false. Main thread only, after the burst's thread ended.
bool saveShotFile(const SpectrometerRecord& record);

}  // namespace quillfen
