#pragma once

// Finding and opening units for the Python module: every model of the factory probes its USB
// units, as the facade does, but a unit is chosen by serial number or model instead of by slot.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OpenedUnit.h"
#include "device/buses/usb/platform/UsbPlatform.h"

namespace spectro::python {

// One unit seen on the bus: either its serial number or why it could not be opened.
struct AttachedUnit {
    std::string model;
    std::optional<std::string> serial;
    std::string where;  // "bus 001, address 003"
    std::optional<std::string> error;
};

// Held while the device table is probed, a unit is opened or closed, or its transfers are
// cancelled: the table takes one thread at a time, and the module lets other Python threads
// run meanwhile.
std::mutex& usbTableMutex();

// Every later call goes through `platform`. Refused (UnitError) while a unit is open, since the
// table would drop it.
void usePlatform(std::unique_ptr<UsbPlatform> platform);

// The units of every model in the factory's order. A unit that this process holds open is
// named from `heldSerials` (by device-table ID) without being touched; every other one is
// opened for its serial number and closed again.
std::vector<AttachedUnit> listUnits(const std::map<std::int32_t, std::string>& heldSerials);

// Opens the first unit, in the factory's order, whose serial number and model match those
// given; UnitError naming what was looked for (and why units were passed over) when none does.
std::unique_ptr<OpenedUnit> openUnit(const std::optional<std::string>& serial,
                                     const std::optional<std::string>& model);

}  // namespace spectro::python
