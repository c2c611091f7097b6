#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/common/Device.h"
#include "device/models/LegacyModelRow.h"
#include "sim/SimBench.h"
#include "sim/usbemu/EmulatedBus.h"
#include "support/UmockdevPreload.h"

namespace spectro::test {

// A device opened on a simulated unit, as the facade opens one: located by its USB bus,
// opened, and initialised with the bus it opened.
struct OpenedUnit {
    std::unique_ptr<Device> device;

    Bus& bus() const { return *device->getOpenedBus(); }
    const Protocol& protocol() const { return *device->getProtocols().front(); }
    // The device's first feature of the kind; the test fails when there is none.
    template <class Interface>
    Interface& feature() const {
        for (Feature* candidate : device->getFeatures())
            if (auto* wanted = dynamic_cast<Interface*>(candidate)) return *wanted;
        throw std::logic_error("the device has no such feature");
    }
};

// Opens a device at a locator, as the facade opens one (a USB unit, a serial port, a TCP
// address) and initialises it with the bus it opened; none when opening fails.
OpenedUnit openAt(std::unique_ptr<Device> device, const DeviceLocatorInterface& where);

// How the library reaches the bench's units: the simulated USB platform, or the production
// libusb backend on an emulated USB bus that carries the same units.
enum class UsbBackend { Simulated, Libusb };

// Puts the units of a bench on a USB platform for one test: the simulated one unless a suite
// chooses another backend.
class SimulatedUnits : public ::testing::Test {
  protected:
    void TearDown() override { close(); }

    virtual UsbBackend backend() const { return UsbBackend::Simulated; }

    // Replaces the platform with the bench of this JSON text (see examples/bench-*.json).
    void useBench(const std::string& benchJson);
    // Opens the `unit`-th attached unit of the row's model; none when that fails.
    OpenedUnit open(const LegacyModelRow& row, int unit = 0);
    // The same for a device of any model, found through its USB bus.
    OpenedUnit open(std::unique_ptr<Device> device, int unit = 0);

    // Drops every device and unit.
    void close();

  private:
    // Libusb: the bench's units on the emulated bus, which must outlive the platform.
    std::unique_ptr<sim::SimBench> bench_;
    std::unique_ptr<sim::EmulatedBus> bus_;
};

// A suite that runs once on the simulated platform and once through libusb on the emulated bus,
// with the same expectations: what the program sees of a unit must not depend on the backend.
class OnEveryBackend : public SimulatedUnits, public ::testing::WithParamInterface<UsbBackend> {
  protected:
    void SetUp() override {
        if (GetParam() == UsbBackend::Libusb && !underUmockdevPreload())
            GTEST_SKIP() << "the emulated USB bus needs umockdev's preload library";
    }
    UsbBackend backend() const override { return GetParam(); }
};

// "Simulated" and "Libusb", for the names of the tests.
std::string backendName(const ::testing::TestParamInfo<UsbBackend>& info);

#define INSTANTIATE_ON_EVERY_BACKEND(suite)                                            \
    INSTANTIATE_TEST_SUITE_P(Backends, suite,                                          \
                             ::testing::Values(::spectro::test::UsbBackend::Simulated, \
                                               ::spectro::test::UsbBackend::Libusb),   \
                             ::spectro::test::backendName)

}  // namespace spectro::test
