// quillfen-units [--json]: the attached spectrometers, one line each (index, model, serial,
// bus, firmware, pixels, integration time limits), and a line for each unit that was seen but
// could not be opened, with the reason. Each unit is opened and closed again; nothing is set
// up. Exit 0, or 2 for a wrong command line.

#include <iostream>
#include <memory>
#include <string>

#include "app/SilencedOutput.h"
#include "app/UnitList.h"
#include "device/buses/usb/platform/LibusbPlatform.h"
#include "device/buses/usb/platform/USBDeviceTable.h"

int main(int argc, char** argv) {
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--json") {
            json = true;
        } else {
            std::cerr << "usage: quillfen-units [--json]" << std::endl;
            return argument == "-h" || argument == "--help" ? 0 : 2;
        }
    }
    spectro::installUsbPlatform(std::make_unique<spectro::LibusbPlatform>());
    quillfen::UnitListing listing;
    {
        const quillfen::SilencedOutput silenced;
        listing = quillfen::listUnits(spectro::SpectroWrapper::getInstance());
    }
    std::cout << (json ? quillfen::unitJson(listing) : quillfen::unitTable(listing));
    return 0;
}
