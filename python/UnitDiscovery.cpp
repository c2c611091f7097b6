#include "UnitDiscovery.h"

#include <exception>
#include <utility>

#include "device/buses/usb/SpectrometerUSBInterface.h"
#include "device/buses/usb/platform/LibusbPlatform.h"
#include "device/buses/usb/platform/USBDeviceTable.h"
#include "device/common/Exceptions.h"
#include "device/features/SerialNumberFeature.h"
#include "device/models/DeviceFactory.h"

namespace spectro::python {

namespace {

bool platformChosen = false;  // under usbTableMutex()

// Real units unless the process chose another platform first.
void ensurePlatform() {
    if (platformChosen) return;
    installUsbPlatform(std::make_unique<LibusbPlatform>());
    platformChosen = true;
}

template <class T, class Item>
T* findFirst(const std::vector<Item*>& items) {
    for (Item* item : items)
        if (auto* wanted = dynamic_cast<T*>(item)) return wanted;
    return nullptr;
}

// The USB bus a model probes its units on; null for a model without one.
SpectrometerUSBInterface* usbOf(Device& device) {
    return findFirst<SpectrometerUSBInterface>(device.getBuses());
}

std::string readSerial(Device& device) {
    auto* feature = findFirst<SerialNumberFeatureInterface>(device.getFeatures());
    const std::vector<Protocol*> protocols = device.getProtocols();
    const std::vector<Bus*> buses = device.getBuses();
    if (feature == nullptr || protocols.empty() || buses.empty())
        throw FeatureException("The " + device.getName() + " has no serial number feature.");
    // The slot's text keeps its terminating zero; the serial number ends before it, as it does
    // in the facade's character buffer.
    const std::string text = feature->readSerialNumber(*protocols.front(), *buses.front());
    return text.substr(0, text.find('\0'));
}

// Why the unit at `where` was not opened: the platform's reason when it gave one.
std::string openFailureAt(const std::string& where) {
    for (const UsbOpenFailure& failure : takeUsbOpenFailures())
        if (failure.where == where) return failure.error;
    return "it is not free";
}

// A unit the probe found, opened and initialised on a new device of its model, with its
// serial number read. Throws what the library throws, UnitError when the unit cannot be opened.
struct Candidate {
    std::unique_ptr<Device> device;
    std::string serial;
};

Candidate openCandidate(int position, const DeviceLocatorInterface& locator,
                        const std::string& where) {
    Candidate candidate{DeviceFactory::getInstance().createModel(position), {}};
    Device& device = *candidate.device;
    device.setLocation(locator);
    if (device.open() != 0 || device.getOpenedBus() == nullptr)
        throw UnitError(openFailureAt(where));
    try {
        device.initialize(*device.getOpenedBus());
        candidate.serial = readSerial(device);
    } catch (...) {
        device.close();
        throw;
    }
    return candidate;
}

// Calls `visit(position, model, locator, deviceID, where)` for every unit of every model, in
// the factory's order. A model whose units cannot be probed lists none, as in the facade.
template <class Visit>
void forEachAttachedUnit(Visit&& visit) {
    const DeviceFactory& factory = DeviceFactory::getInstance();
    for (int position = 0; position < factory.getNumberOfModels(); ++position) {
        std::unique_ptr<Device> model = factory.createModel(position);
        SpectrometerUSBInterface* usb = model ? usbOf(*model) : nullptr;
        if (usb == nullptr) continue;
        std::vector<std::unique_ptr<DeviceLocatorInterface>> locators;
        try {
            locators = usb->probeDevices();
        } catch (const std::exception&) {
            continue;
        }
        for (const auto& locator : locators) {
            const auto deviceID = static_cast<std::int32_t>(locator->getUniqueLocation());
            if (!visit(position, *model, *locator, deviceID, describeUSBDevice(deviceID))) return;
        }
    }
}

}  // namespace

std::mutex& usbTableMutex() {
    static std::mutex mutex;
    return mutex;
}

void usePlatform(std::unique_ptr<UsbPlatform> platform) {
    const std::lock_guard lock(usbTableMutex());
    if (OpenedUnit::openCount() > 0)
        throw UnitError("Close every unit before choosing the platform: " +
                        std::to_string(OpenedUnit::openCount()) + " still open.");
    installUsbPlatform(std::move(platform));
    takeUsbOpenFailures();  // those of the platform before do not concern this one
    platformChosen = true;
}

std::vector<AttachedUnit> listUnits(const std::map<std::int32_t, std::string>& heldSerials) {
    const std::lock_guard lock(usbTableMutex());
    ensurePlatform();
    std::vector<AttachedUnit> units;
    forEachAttachedUnit([&](int position, Device& model, const DeviceLocatorInterface& locator,
                            std::int32_t deviceID, const std::string& where) {
        AttachedUnit unit{model.getName(), std::nullopt, where, std::nullopt};
        if (auto held = heldSerials.find(deviceID); held != heldSerials.end()) {
            unit.serial = held->second;
        } else {
            try {
                Candidate candidate = openCandidate(position, locator, where);
                unit.serial = candidate.serial;
                candidate.device->close();
            } catch (const std::exception& e) {
                unit.error = e.what();
            }
        }
        units.push_back(std::move(unit));
        return true;
    });
    return units;
}

std::unique_ptr<OpenedUnit> openUnit(const std::optional<std::string>& serial,
                                     const std::optional<std::string>& model) {
    const std::lock_guard lock(usbTableMutex());
    ensurePlatform();
    std::unique_ptr<OpenedUnit> opened;
    std::string passedOver;
    forEachAttachedUnit([&](int position, Device& candidateModel,
                            const DeviceLocatorInterface& locator, std::int32_t deviceID,
                            const std::string& where) {
        if (model && candidateModel.getName() != *model) return true;
        // A unit this process holds is left alone: opening it again would fail anyway.
        if (const USBDeviceEntry* entry = USBDeviceTable::instance().findEntry(deviceID);
            entry != nullptr && entry->openHandle)
            return true;
        try {
            Candidate candidate = openCandidate(position, locator, where);
            if (serial && candidate.serial != *serial) {
                candidate.device->close();
                return true;
            }
            opened = std::make_unique<OpenedUnit>(std::move(candidate.device), deviceID,
                                                  candidate.serial, where);
            return false;
        } catch (const std::exception& e) {
            passedOver += "; the " + candidateModel.getName() + " on " + where +
                          " cannot be opened: " + e.what();
            return true;
        }
    });
    if (opened) return opened;
    std::string wanted = "No unit";
    if (model) wanted += " of model " + *model;
    if (serial) wanted += " with serial number " + *serial;
    throw UnitError(wanted + " is attached" + passedOver + ".");
}

}  // namespace spectro::python
