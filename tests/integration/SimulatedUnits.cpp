/*
 * Sets up a bench's simulated units for one test and opens legacy devices on them the way the
 * facade does. useBench either hands a SimBench straight to a simulated USB platform, or plugs it
 * into an emulated bus that the production libusb platform then lists. open probes the device's
 * first bus for locators, and openAt opens the chosen one and initialises it with the bus it
 * opened. close takes everything down in reverse order of building: the platform first, then the
 * bus, then the bench.
 */
#include "integration/SimulatedUnits.h"

#include "device/buses/usb/SpectrometerUSBInterface.h"
#include "device/buses/usb/platform/LibusbPlatform.h"
#include "device/buses/usb/platform/USBDeviceTable.h"
#include "device/models/LegacyDevice.h"
#include "sim/BenchConfig.h"
#include "sim/SimBench.h"
#include "sim/transports/SimUsbPlatform.h"
#include "sim/usbemu/BenchOnBus.h"

namespace spectro::test {

std::string backendName(const ::testing::TestParamInfo<UsbBackend>& info) {
    return info.param == UsbBackend::Simulated ? "Simulated" : "Libusb";
}

// close runs first, so the previous platform, bus and bench are gone before the new ones are
// built.
void SimulatedUnits::useBench(const std::string& benchJson) {
    close();
    if (backend() == UsbBackend::Simulated) {
        // On the simulated backend the bench is not kept in bench_; it is only handed to the
        // platform, and bus_ stays empty.
        auto bench = std::make_shared<sim::SimBench>(sim::parseBench(benchJson));
        installUsbPlatform(std::make_unique<sim::SimUsbPlatform>(bench));
        return;
    }
    // libusb starts after the bus exists, and lists the units it finds there.
    bench_ = std::make_unique<sim::SimBench>(sim::parseBench(benchJson));
    bus_ = std::make_unique<sim::EmulatedBus>();
    sim::plugBenchIn(*bench_, *bus_);
    installUsbPlatform(std::make_unique<LibusbPlatform>());
}

OpenedUnit SimulatedUnits::open(const LegacyModelRow& row, int unit) {
    return open(std::make_unique<LegacyDevice>(row), unit);
}

OpenedUnit SimulatedUnits::open(std::unique_ptr<Device> device, int unit) {
    auto* usb = dynamic_cast<SpectrometerUSBInterface*>(device->getBuses().front());
    // If the first bus is not a USB one, there are no locators, so the range check below returns
    // an empty unit.
    auto locators = usb == nullptr ? decltype(usb->probeDevices()){} : usb->probeDevices();
    // An index out of range, negative included, gives an empty OpenedUnit instead of throwing,
    // which callers test with `unit.device`.
    if (unit < 0 || unit >= static_cast<int>(locators.size())) return {};
    return openAt(std::move(device), *locators[static_cast<std::size_t>(unit)]);
}

OpenedUnit openAt(std::unique_ptr<Device> device, const DeviceLocatorInterface& where) {
    OpenedUnit opened{std::move(device)};
    opened.device->setLocation(where);
    // On a nonzero result from open, the device is dropped with the empty unit returned.
    // initialize runs only on a device that opened.
    if (opened.device->open() != 0) return {};
    opened.device->initialize(*opened.device->getOpenedBus());
    return opened;
}

void SimulatedUnits::close() {
    // libusb goes before the bus it talks to; the bench closes its units after the bus.
    installUsbPlatform(nullptr);
    bus_.reset();
    bench_.reset();
}

}  // namespace spectro::test
