#include "app/Discovery.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/AppStatus.h"
#include "app/Console.h"
#include "app/FilePlacement.h"
#include "device/buses/usb/platform/USBDeviceTable.h"

namespace quillfen {

namespace {

using spectro::SpectroWrapper;

void closeSlot(SpectroWrapper& facade, int index) {
    int code = 0;
    facade.closeSpectrometer(index, &code);
    if (checkError("Close spectrometer failed", code)) {
        std::cout << "Spectrometer[" << index << "] closed" << std::endl;
    }
}

// A unit that is there but cannot be opened (mostly: the udev rules that give it to the user are
// missing) must not look like no unit at all. The unit is skipped.
void reportUnopenedUnits() {
    for (const auto& failure : spectro::takeUsbOpenFailures()) {
        std::cout << cannotBeOpenedLine(failure.where, failure.error) << std::endl;
        emitStatus(AppStatus().warning("Spectrometer cannot be opened (" + failure.where +
                                       "): " + failure.error));
    }
}

// Gives the unit in slot `index` to the first record that has its serial number or is a
// placeholder. Returns false when no record wants it.
bool claimDevice(std::vector<SpectrometerRecord>& records, int index, const std::string& serial) {
    for (auto& record : records) {
        if (record.serialNumber == serial && record.slot >= 0) {
            // Two units with one serial number: the first keeps the record, the second is
            // closed at once rather than left open and unused until the end.
            std::cout << " Spectrometer[" << index << "] is a second unit with serial number "
                      << serial << ", not used." << std::endl;
            emitStatus(AppStatus().warning("Second unit with serial number " + serial + "."));
            return false;
        }
        if (record.serialNumber == serial) {
            record.slot = index;
            return true;
        }
        if (record.slot == SLOT_PLACEHOLDER) {
            record.slot = index;
            record.serialNumber = serial;
            record.name = serial;
            // "_", the longest shot number and "_.h5" follow the serial number.
            const std::size_t room = longestFileName(".") - 15;
            record.dataFilePath = fileNamePattern(fitFileName(serial, room)) + "_{shot}_.h5";
            return true;
        }
    }
    return false;
}

}  // namespace

std::string cannotBeOpenedLine(const std::string& where, const std::string& error) {
    return "Spectrometer on " + where + " cannot be opened: " + error +
           " (see \"Permissions\" in the README)";
}

std::string readSerialNumber(SpectroWrapper& facade, int slot, int* code) {
    char buffer[SpectroWrapper::SERIAL_NUMBER_BUFFER];
    const int length = facade.getSerialNumber(slot, code, buffer);
    if (*code != 0) return {};
    // The slot's text keeps its terminating zero byte, which is not part of the serial number
    // (a configured "HR+C1834" must match); a serial number that fills the whole buffer has no
    // terminating zero at all.
    const auto bytes =
        static_cast<std::size_t>(std::clamp(length, 0, SpectroWrapper::SERIAL_NUMBER_BUFFER));
    return std::string(buffer, std::find(buffer, buffer + bytes, '\0'));
}

int discoverSpectrometers(SpectroWrapper& facade, std::vector<SpectrometerRecord>& records) {
    int connected = 0;
    for (int i = 0; i < SpectroWrapper::SLOT_COUNT; ++i) {
        int code = 0;
        facade.openSpectrometer(i, &code);
        if (code != 0) {
            reportUnopenedUnits();
            continue;
        }
        ++connected;
        std::cout << "Connected to spectrometer [" << i << "]" << std::endl;

        char model[SpectroWrapper::MODEL_NAME_BUFFER];
        facade.getModelName(i, &code, model);
        if (!checkError("Get model failed", code)) {
            closeSlot(facade, i);
            continue;
        }
        std::cout << " Spectrometer[" << i << "] model: " << model << std::endl;

        const std::string serial = readSerialNumber(facade, i, &code);
        if (!checkError("Get serial number failed", code)) {
            closeSlot(facade, i);
            continue;
        }
        std::cout << " Spectrometer[" << i << "] serial number: " << serial << std::endl;

        if (!claimDevice(records, i, serial)) {
            closeSlot(facade, i);
        }
    }
    // The facade has a slot for 32 units; the units past them are never opened, so they are
    // named by model and place.
    if (const auto attached = facade.listAttachedSpectrometers();
        attached.size() > static_cast<std::size_t>(SpectroWrapper::SLOT_COUNT)) {
        const std::size_t left = attached.size() - SpectroWrapper::SLOT_COUNT;
        std::string names;
        for (std::size_t i = SpectroWrapper::SLOT_COUNT; i < attached.size(); ++i)
            names += (names.empty() ? "" : ", ") + attached[i].model +
                     (attached[i].where.empty() ? "" : " on " + attached[i].where);
        std::cout << attached.size() << " spectrometers are attached; " << left
                  << (left == 1 ? " is" : " are") << " left out: only "
                  << SpectroWrapper::SLOT_COUNT << " can be used at once." << std::endl;
        std::cout << "Left out: " << names << std::endl;
        emitStatus(AppStatus().warning("Spectrometers left out: " + std::to_string(left) + " (" +
                                       names + ")"));
    }
    if (connected == 0) {
        std::cout << "No spectrometers found." << std::endl;
        emitStatus(AppStatus().error("No spectrometers found."));
    }
    return connected;
}

void pruneUnmatched(std::vector<SpectrometerRecord>& records, int connectedCount) {
    std::string missing;  // the configured units, not the placeholders of discover-all mode
    for (const auto& record : records) {
        if (record.slot != SLOT_NOT_FOUND) continue;
        missing += (missing.empty() ? "" : ", ") + record.serialNumber + " (" + record.name + ")";
    }
    const std::size_t before = records.size();
    std::erase_if(records, [](const SpectrometerRecord& r) { return r.slot < 0; });
    if (records.size() != before) {
        std::cout << "Not all requested spectrometers found." << std::endl;
        if (!missing.empty()) std::cout << "Not found: " << missing << std::endl;
        emitStatus(AppStatus().warning("Not all requested spectrometers found."));
    }
    if (records.empty() && connectedCount > 0) {
        std::cout << "No requested spectrometers found." << std::endl;
        emitStatus(AppStatus().error("No requested spectrometers found."));
    }
}

void closeSpectrometers(SpectroWrapper* facade, std::vector<SpectrometerRecord>& records,
                        bool automatic) {
    for (auto& record : records) {
        if (record.slot < 0) {
            continue;
        }
        record.spectra = {};
        record.timeDifferences = {};
        record.wavelengths = {};
        record.testSpectrum = {};
        if (facade != nullptr) {
            int code = 0;
            facade->closeSpectrometer(record.slot, &code);
            checkError("Close spectrometer " + record.name + " failed", code);
        }
    }
    if (!automatic) {
        waitForEnter();
    }
}

}  // namespace quillfen
