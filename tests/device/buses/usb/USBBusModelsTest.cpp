/*
 * Tests the USB buses of every model in the legacy and framed-binary tables against scripted units
 * plugged into the fixture's platform. attach leaves each bus located at a fresh unit but
 * unopened. The tests compare the unit's recorded events (pipe clears, writes and reads) with the
 * endpoints each bus's helper scheme should use. Other tests cover hint lookup, the high-speed
 * split of spectrum reads, failed opens, relocation, close and destruction.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>

#include "device/buses/usb/USBBusModels.h"
#include "device/buses/usb/USBTransferHelpers.h"
#include "device/common/Exceptions.h"
#include "device/common/ProtocolHint.h"
#include "device/models/FBPModels.h"
#include "device/models/LegacyModels.h"
#include "device/support/ScriptedUsbFixture.h"
#include "device/support/UsbDescriptorBuilder.h"

namespace spectro::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// One hint of each kind, shared by all tests for looking up helpers.
const legacyProtocol::ControlHint control;
const legacyProtocol::SpectrumHint spectrum;
const framedBinaryProtocol::FBPControlHint fbpControl;
const framedBinaryProtocol::FBPSpectrumHint fbpSpectrum;

TransferHelper* helperFor(const Bus& bus, const ProtocolHint& hint) {
    return bus.getHelper({&hint});
}

class USBBusModelsTest : public ScriptedUsbFixture {
  protected:
    // Plugs one more unit of the bus's product, and sets the bus's location to it.
    std::shared_ptr<ScriptedUsbUnit> attach(SpectrometerUSBInterface& bus,
                                            std::uint16_t packetSize = 512) {
        // Each call takes the next port number, so units get distinct location strings; 0x2457 is
        // the vendor ID every bus here reports.
        auto unit = platform->plug("001-" + std::to_string(++port) + ":002", 0x2457,
                                   static_cast<std::uint16_t>(bus.getProductId()));
        // The packet size goes into the unit's descriptor: 64 is used below as a full-speed port,
        // 512 as high speed.
        unit->configuration = makeFpgaUsbConfigurationDescriptor(packetSize);
        auto locators = bus.probeDevices();
        EXPECT_FALSE(locators.empty());
        // The last locator is taken as the unit just plugged.
        if (!locators.empty()) bus.setLocation(*locators.back());
        return unit;
    }

    int port = 0;
};

// The endpoints a bus's two helpers move bytes on, by the way its row pairs them.
struct HelperEndpoints {
    std::uint8_t out, spectrumIn, controlIn;
    // On a high-speed port the first 2048 bytes of a spectrum come from 0x86.
    bool splitsAtHighSpeed = false;
};

// Returns the out, spectrum-in and control-in endpoints of each scheme. The final return only
// serves a value outside the listed cases.
HelperEndpoints endpointsOf(USBHelperScheme scheme) {
    switch (scheme) {
        case USBHelperScheme::FPGA:
        case USBHelperScheme::Jaz:
            return {0x01, 0x82, 0x81};
        case USBHelperScheme::FPGASpeedChoice:
            return {0x01, 0x82, 0x81, true};
        case USBHelperScheme::Legacy2K:
            return {0x02, 0x82, 0x87};
        case USBHelperScheme::SimpleDual:
        case USBHelperScheme::Blaze:
            return {0x01, 0x81, 0x81};
        case USBHelperScheme::Ventana:
            return {0x01, 0x82, 0x82};
    }
    return {};
}

// Every model's bus: its row's product and pipe resets, and its endpoints.
struct ModelCase {
    std::string name;
    std::int32_t productId;
    USBBusSetup usb;
};

// Collects name, product ID and USB setup from both model tables, so every row in them is tested.
std::vector<ModelCase> modelCases() {
    std::vector<ModelCase> cases;
    for (const LegacyModelRow* row : models::legacyModelRows())
        cases.push_back({row->name, row->productId, row->usb});
    for (const FBPModelRow* row : models::fbpModelRows())
        cases.push_back({row->name, row->productId, row->usb});
    return cases;
}

std::string hex(std::uint8_t endpoint) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", endpoint);
    return text;
}

TEST_F(USBBusModelsTest, EveryModelResetsItsPipesAndPairsItsEndpoints) {
    for (const ModelCase& c : modelCases()) {
        const HelperEndpoints e = endpointsOf(c.usb.helpers);
        for (std::uint16_t packetSize : {64, 512}) {
            SCOPED_TRACE(c.name + " with " + std::to_string(packetSize) + "-byte packets");
            // Only FPGASpeedChoice buses split, and only with 512-byte packets; at 64 they read
            // like the others.
            const bool split = e.splitsAtHighSpeed && packetSize > 64;
            auto bus = std::make_unique<USBModelInterface>(c.productId, c.usb);
            EXPECT_EQ(bus->getVendorId(), 0x2457);
            EXPECT_EQ(bus->getProductId(), c.productId);
            auto unit = attach(*bus, packetSize);
            ASSERT_TRUE(bus->open());

            // Legacy and framed-binary hints of one hintID select the same helper.
            TransferHelper* spectrumHelper = helperFor(*bus, spectrum);
            TransferHelper* controlHelper = helperFor(*bus, control);
            ASSERT_NE(spectrumHelper, nullptr);
            ASSERT_NE(controlHelper, nullptr);
            EXPECT_EQ(helperFor(*bus, fbpSpectrum), spectrumHelper);
            EXPECT_EQ(helperFor(*bus, fbpControl), controlHelper);

            std::vector<std::uint8_t> bytes = {0xA1, 0xA2, 0xA3, 0xA4};
            // Replies are queued per endpoint. With a split, the 4-byte spectrum read is served
            // from 0x86.
            unit->reply(split ? 0x86 : e.spectrumIn, {1, 2, 3, 4});
            unit->reply(e.controlIn, {5, 6, 7, 8});
            // Each send writes bytes as they are at that moment: first A1..A4, then 1..4 from the
            // spectrum reply, and the control read finally leaves 5..8.
            EXPECT_EQ(spectrumHelper->send(bytes, 4), 4);
            EXPECT_EQ(spectrumHelper->receive(bytes, 4), 4);
            EXPECT_EQ(controlHelper->send(bytes, 4), 4);
            EXPECT_EQ(controlHelper->receive(bytes, 4), 4);
            EXPECT_THAT(bytes, ElementsAre(5, 6, 7, 8));

            std::vector<std::string> expected;
            // Opening clears each pipe of the row's pipeResets, in that order, before any
            // transfer.
            for (std::uint8_t pipe : c.usb.pipeResets) expected.push_back("clear " + hex(pipe));
            expected.push_back("write " + hex(e.out) + " A1 A2 A3 A4");
            // A 4-byte spectrum read at high speed is the whole first block and nothing more.
            expected.push_back(split ? "read 0x86 2048" : "read " + hex(e.spectrumIn) + " 4");
            expected.push_back("write " + hex(e.out) + " 01 02 03 04");
            expected.push_back("read " + hex(e.controlIn) + " 4");
            EXPECT_THAT(unit->describeEvents(), ElementsAreArray(expected));
        }
    }
}

// With 512-byte packets a 7681-byte spectrum is read as 2048 bytes from 0x86, then the other 5633
// from 0x82, and the parts must join in order. The iota values wrap at 256, so any misplaced block
// changes the result.
TEST_F(USBBusModelsTest, HighSpeed4000SeriesReadsTheFirstBlockFromTheSecondSpectrumEndpoint) {
    for (bool hr4000 : {true, false}) {
        std::unique_ptr<SpectrometerUSBInterface> bus;
        if (hr4000)
            bus = std::make_unique<HR4000USB>(models::hr4000());
        else
            bus = std::make_unique<USB4000USB>(models::usb4000());
        auto unit = attach(*bus, 512);
        ASSERT_TRUE(bus->open());
        // Cleared after open, so only the spectrum reads remain to compare.
        unit->events.clear();

        std::vector<std::uint8_t> frame(7681);
        std::iota(frame.begin(), frame.end(), std::uint8_t{0});
        unit->reply(0x86, {frame.begin(), frame.begin() + 2048});
        unit->reply(0x82, {frame.begin() + 2048, frame.end()});
        std::vector<std::uint8_t> received(7681);
        EXPECT_EQ(helperFor(*bus, spectrum)->receive(received, 7681), 7681);
        EXPECT_EQ(received, frame);
        EXPECT_THAT(unit->describeEvents(), ElementsAre("read 0x86 2048", "read 0x82 5633"));
    }
}

// With 64-byte packets the same 7681 bytes come from 0x82 in a single read.
TEST_F(USBBusModelsTest, FullSpeed4000SeriesReadsSpectraFromTheSpectrumEndpointOnly) {
    HR4000USB bus{models::hr4000()};
    auto unit = attach(bus, 64);
    ASSERT_TRUE(bus.open());
    unit->events.clear();
    unit->reply(0x82, std::vector<std::uint8_t>(7681, 0x69));
    std::vector<std::uint8_t> received(7681);
    EXPECT_EQ(helperFor(bus, spectrum)->receive(received, 7681), 7681);
    EXPECT_THAT(unit->describeEvents(), ElementsAre("read 0x82 7681"));
}

// getHelper uses only the first hint of the list. A list starting with an unknown hint gives null
// even though control follows, and an empty list gives null.
TEST_F(USBBusModelsTest, OnlyTheFirstHintOfTheListIsConsulted) {
    HR2000PlusUSB bus{models::hr2000Plus()};
    attach(bus);
    ASSERT_TRUE(bus.open());
    EXPECT_EQ(bus.getHelper({&control, &spectrum}), helperFor(bus, control));
    EXPECT_EQ(bus.getHelper({&spectrum, &control}), helperFor(bus, spectrum));
    EXPECT_NE(helperFor(bus, control), helperFor(bus, spectrum));
    const ProtocolHint other(1002, "Other transfer");
    EXPECT_EQ(bus.getHelper({&other, &control}), nullptr);
    EXPECT_EQ(bus.getHelper({}), nullptr);
}

// Open without a location fails and leaves no USB object. When the unit refuses to open, open
// prints the device ID and error -1, registers no helpers, and nothing reaches the unit.
TEST_F(USBBusModelsTest, NoHelperBeforeASuccessfulOpen) {
    HR2000PlusUSB bus{models::hr2000Plus()};
    EXPECT_FALSE(bus.open());  // no location yet
    EXPECT_EQ(bus.getUSB(), nullptr);

    auto unit = attach(bus);
    unit->openable = false;
    CaptureStdout();
    EXPECT_FALSE(bus.open());
    EXPECT_EQ(GetCapturedStdout(), "Could not open device with ID " +
                                       std::to_string(bus.getUSB()->getDeviceID()) +
                                       ". error=-1\n");
    EXPECT_EQ(helperFor(bus, control), nullptr);
    EXPECT_EQ(helperFor(bus, spectrum), nullptr);
    EXPECT_TRUE(unit->events.empty());
}

// A locator of the RS232 family, here only so that a USB bus can refuse it.
class SerialLocator : public DeviceLocatorInterface {
  public:
    unsigned long getUniqueLocation() const override { return 0; }
    bool equals(const DeviceLocatorInterface&) const override { return false; }
    std::string getDescription() const override { return "COM1"; }
    BusFamily getBusFamily() const override { return BusFamilies().RS232; }
    std::unique_ptr<DeviceLocatorInterface> clone() const override {
        return std::make_unique<SerialLocator>();
    }
};

// The refusal leaves both the location and the USB object unset.
TEST_F(USBBusModelsTest, LocatorOfAnotherBusFamilyIsRefused) {
    HR2000PlusUSB bus{models::hr2000Plus()};
    try {
        bus.setLocation(SerialLocator());
        FAIL() << "no exception";
    } catch (const IllegalArgumentException& e) {
        EXPECT_STREQ(e.what(), "Invalid bus on device locator.");
    }
    EXPECT_EQ(bus.getLocation(), nullptr);
    EXPECT_EQ(bus.getUSB(), nullptr);
}

// Setting a new location on an open bus closes the first unit and drops its helpers until the next
// open. The USB object then carries the new unit's device ID.
TEST_F(USBBusModelsTest, NewLocationClosesTheUnitAndDropsTheHelpersOfTheEarlierOpening) {
    HR2000PlusUSB bus{models::hr2000Plus()};
    auto first = attach(bus);
    ASSERT_TRUE(bus.open());
    ASSERT_NE(helperFor(bus, control), nullptr);

    auto second = attach(bus);  // sets the location to the second unit
    EXPECT_EQ(first->liveConnections, 0);
    EXPECT_FALSE(bus.getUSB()->isOpened());
    EXPECT_EQ(bus.getLocation()->getUniqueLocation(), bus.getUSB()->getDeviceID());
    EXPECT_EQ(helperFor(bus, control), nullptr);
    EXPECT_EQ(helperFor(bus, spectrum), nullptr);

    ASSERT_TRUE(bus.open());
    std::vector<std::uint8_t> command = {0x09};
    helperFor(bus, spectrum)->send(command, 1);
    // The second open clears the HR2000+ pipes before the command goes out on 0x01.
    EXPECT_THAT(second->describeEvents(),
                ElementsAre("clear 0x81", "clear 0x82", "clear 0x01", "write 0x01 09"));
}

// close leaves the helpers registered, but with the unit closed a send moves nothing and throws.
TEST_F(USBBusModelsTest, CloseKeepsTheHelpersWhoseTransfersThenFail) {
    HR2000PlusUSB bus{models::hr2000Plus()};
    auto unit = attach(bus);
    ASSERT_TRUE(bus.open());
    bus.close();
    EXPECT_EQ(unit->liveConnections, 0);
    TransferHelper* helper = helperFor(bus, control);
    ASSERT_NE(helper, nullptr);
    std::vector<std::uint8_t> command = {0x09};
    try {
        helper->send(command, 1);
        FAIL() << "no exception";
    } catch (const BusTransferException& e) {
        EXPECT_STREQ(e.what(), "Failed to write any data to USB.");
    }
}

// Destroying the open bus brings the unit's live connections from 1 to 0 without an explicit
// close.
TEST_F(USBBusModelsTest, DestroyingAnOpenBusClosesItsUnit) {
    auto bus = std::make_unique<STSUSB>(models::sts());
    auto unit = attach(*bus);
    ASSERT_TRUE(bus->open());
    EXPECT_EQ(unit->liveConnections, 1);
    bus.reset();
    EXPECT_EQ(unit->liveConnections, 0);
}

// Two of the three units have product 0x1016. Probe must find just those two, with unique
// locations in the order that listUSBDeviceIds gives.
TEST_F(USBBusModelsTest, ProbeListsOneLocatorPerUnitOfTheModelInTableOrder) {
    platform->plug("001-1:002", 0x2457, 0x1016);
    platform->plug("001-2:003", 0x2457, 0x102A);
    platform->plug("001-3:004", 0x2457, 0x1016);
    HR2000PlusUSB bus{models::hr2000Plus()};
    const auto locators = bus.probeDevices();
    const auto ids = listUSBDeviceIds(0x2457, 0x1016);
    ASSERT_EQ(locators.size(), 2u);
    for (std::size_t i = 0; i < locators.size(); ++i) {
        EXPECT_EQ(locators[i]->getUniqueLocation(), static_cast<unsigned long>(ids[i]));
        EXPECT_TRUE(locators[i]->getBusFamily().equals(USBBusFamily()));
    }
}

}  // namespace
}  // namespace spectro::test
