#pragma once

// The event language of the tests' scripted USB units, on the scripted platform and on the
// emulated bus alike: "claim 0", "write 0x01 09", "read 0x82 2048", "clear 0x81", "release 0",
// short enough for tables of cases.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace spectro::test {

// What a scripted unit saw, in order.
struct UsbEvent {
    enum class Kind { Write, Read, ClearHalt, Claim, Release };
    Kind kind;
    std::uint8_t endpoint = 0;        // Write, Read, ClearHalt
    std::vector<std::uint8_t> bytes;  // Write: the bytes written
    int length = 0;                   // Read: the length asked for; Claim, Release: the interface

    std::string describe() const {
        char text[16];
        std::snprintf(text, sizeof text, "0x%02X", endpoint);
        switch (kind) {
            case Kind::ClearHalt:
                return std::string("clear ") + text;
            case Kind::Read:
                return std::string("read ") + text + " " + std::to_string(length);
            case Kind::Write: {
                std::string line = std::string("write ") + text;
                for (std::uint8_t b : bytes) {
                    std::snprintf(text, sizeof text, " %02X", b);
                    line += text;
                }
                return line;
            }
            case Kind::Claim:
                return "claim " + std::to_string(length);
            case Kind::Release:
                return "release " + std::to_string(length);
        }
        return {};
    }
};

inline std::vector<std::string> describe(const std::vector<UsbEvent>& events) {
    std::vector<std::string> lines;
    lines.reserve(events.size());
    for (const UsbEvent& event : events) lines.push_back(event.describe());
    return lines;
}

}  // namespace spectro::test
