// quillfen-check [-s SHOT] CONFIG: says, without setting up or arming anything, what in a
// configuration would make the shot run otherwise than written (see checkConfiguration), one
// line each, then a verdict. Exit 0 when the shot would run as written, 1 when not, 2 for a
// wrong command line. It opens the attached units (through libusb) only to read their serial
// numbers and integration time limits, and closes them again.

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/ConfigurationCheck.h"
#include "app/Discovery.h"
#include "app/SilencedOutput.h"
#include "app/UnitList.h"
#include "device/buses/usb/platform/LibusbPlatform.h"
#include "device/buses/usb/platform/USBDeviceTable.h"

namespace {

constexpr int usageError = 2;

int usage() {
    std::cerr << "usage: quillfen-check [-s SHOT] CONFIG" << std::endl;
    return usageError;
}

// A shot number as the program takes it: a whole number from 0 to 2147483647.
bool readShotNumber(const std::string& text, std::int32_t& shot) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long long value = std::stoll(text);
    if (value > INT32_MAX) return false;
    shot = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::int32_t shot = 0;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            usage();
            return 0;
        }
        if (argument == "-s") {
            if (i + 1 >= argc || !readShotNumber(argv[++i], shot)) return usage();
        } else if (path.empty() && !argument.starts_with("-")) {
            path = argument;
        } else {
            return usage();
        }
    }
    if (path.empty()) return usage();

    spectro::installUsbPlatform(std::make_unique<spectro::LibusbPlatform>());
    quillfen::UnitListing listing;
    {
        const quillfen::SilencedOutput silenced;  // the library's own lines on failed opens
        listing = quillfen::listUnits(spectro::SpectroWrapper::getInstance());
    }
    std::vector<quillfen::AttachedUnit> attached;
    for (const auto& unit : listing.units)
        attached.push_back({unit.serialNumber,
                            static_cast<std::uint32_t>(unit.minimumIntegrationTime_us),
                            static_cast<std::uint32_t>(unit.maximumIntegrationTime_us)});
    // A unit seen but not opened may be one the configuration names.
    auto findings = quillfen::checkConfiguration(path, shot, attached);
    for (const auto& unit : listing.unopened)
        findings.insert(findings.begin(), quillfen::cannotBeOpenedLine(unit.where, unit.reason));
    for (const std::string& finding : findings) std::cout << finding << std::endl;
    if (findings.empty()) {
        std::cout << path << ": shot " << shot << " would run as written." << std::endl;
        return 0;
    }
    std::cout << path << ": shot " << shot << " would not run as written." << std::endl;
    return 1;
}
