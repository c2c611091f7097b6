#pragma once

#include <string>
#include <vector>

#include "sim/usbemu/EmulatedUnit.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace spectro::sim {

// Answers one request of the kernel's USB file interface (usbfs) made on a unit's device node,
// the way libusb expects: bulk transfers as URBs queued per open file and reaped without
// blocking, claims that open a session with the unit, ENODEV once it is unplugged. Runs on
// umockdev's worker thread. Returns false for requests left to umockdev's own answer.
bool answerUsbfsRequest(UMockdevIoctlClient* client, EmulatedUnit& unit);

// The device node files that clients hold open now (any thread).
int openUsbfsSessions();

// The names of the units whose file was closed while their interface was still claimed, since
// the last call: a program that ended, or closed the file, without releasing its unit.
std::vector<std::string> takeUnitsLeftClaimed();

}  // namespace spectro::sim
