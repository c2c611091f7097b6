#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/api/SpectroWrapper.h"

namespace quillfen {

// One attached unit, opened and closed again to read what it says about itself.
struct ListedUnit {
    int index = 0;  // the facade slot it opens in
    std::string model;
    std::string serialNumber;
    std::string where;  // "bus 001, address 002"
    int firmware = -1;  // -1 where the model has no version to give
    int pixels = 0;
    int minimumIntegrationTime_us = 0;
    int maximumIntegrationTime_us = 0;
};

// A unit that was seen but could not be opened, and the platform's reason.
struct UnopenedUnit {
    std::string where;
    std::string reason;
};

struct UnitListing {
    std::vector<ListedUnit> units;
    std::vector<UnopenedUnit> unopened;
};

// Opens every facade slot in turn, reads its unit and closes it again; nothing is set up.
UnitListing listUnits(spectro::SpectroWrapper& facade);

// A table with a header line (empty listing: one line that says so), and a line per unit seen
// but not opened.
std::string unitTable(const UnitListing& listing);
// The same as JSON: {"units": [...], "not_opened": [...]}.
std::string unitJson(const UnitListing& listing);

}  // namespace quillfen
