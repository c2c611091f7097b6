#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillfen {

// A unit attached now, as the check needs it (quillfen-units' listing gives it).
struct AttachedUnit {
    std::string serialNumber;
    std::uint32_t minimumIntegrationTime_us = 0;
    std::uint32_t maximumIntegrationTime_us = 0;
};

// What in the configuration at `path` would make a shot with this number run otherwise than
// written, one line each, in the order of the file: keys the program ignores (with the nearest
// key it knows), entries it would skip and why, TriggerType names it does not know, a
// configuration that would take every attached unit instead, serial numbers no attached unit
// has, integration times the unit would not take, data folders that are missing or not
// writable, data files that exist already or that two entries share. Entries that say
// "Enabled": false are skipped as written and reported only when nothing is left. Reads the
// configuration exactly as the program does, without printing anything.
std::vector<std::string> checkConfiguration(const std::string& path, std::int32_t shotNumber,
                                            const std::vector<AttachedUnit>& attached);

}  // namespace quillfen
