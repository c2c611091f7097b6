/*
 * Tests LibusbPlatform against scripted units on the emulated bus. Each test adds its units to the
 * bench before starting libusb. It then takes device IDs from listUSBDeviceIds and opens them
 * through USB. The unit's replies are scripted, and the test compares the bytes returned and the
 * event lines the unit recorded. The tests cover listing order, claiming, reads rounded up to
 * whole packets with the excess kept per endpoint, dropping that excess on a halt clear or reopen,
 * packet sizes, unplugging, and an interface left claimed when a file is closed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <chrono>
#include <future>
#include <map>
#include <numeric>
#include <thread>

#include "EmulatedUsbBench.h"
#include "device/buses/usb/platform/LibusbPlatform.h"
#include "device/buses/usb/platform/USB.h"
#include "device/buses/usb/platform/USBDeviceTable.h"
#include "sim/usbemu/UsbfsRequests.h"

namespace spectro::test {
namespace {

using ::testing::ElementsAre;

// The vendor and the two product IDs that the units are given and that listings filter by.
constexpr std::uint16_t vendor = 0x2457;
constexpr std::uint16_t hr2000Plus = 0x1016;
constexpr std::uint16_t hr4000 = 0x1012;

// libusb starts after the bench exists, so each test gets its own platform on its own bench.
class LibusbPlatformTest : public ::testing::Test {
  protected:
    LibusbPlatform& startLibusb() {
        // Ownership moves to installUsbPlatform. The returned reference is used only before
        // TearDown installs nullptr.
        auto owned = std::make_unique<LibusbPlatform>();
        LibusbPlatform& platform = *owned;
        installUsbPlatform(std::move(owned));
        return platform;
    }
    // TearDown runs before the member bench is destroyed, so libusb is released while the bus
    // still exists. Verbose logging is reset so it does not carry over into the next test.
    void TearDown() override {
        USB::verbose = false;
        installUsbPlatform(nullptr);  // releases libusb before the bench goes
    }

    // One HR2000+ per case at ports 1, 2, ..., so that they are listed in case order, with the
    // case's packet size; then libusb, and the units' device IDs in the same order.
    template <class Case, std::size_t N>
    std::vector<std::int32_t> unitPerCase(const Case (&cases)[N],
                                          std::vector<ScriptedUnit*>& units) {
        for (const Case& test : cases) {
            // Case i goes at port "i+1" with address i+2. For example, the third case gets port
            // "3" and address 4.
            const int position = static_cast<int>(units.size()) + 1;
            units.push_back(&bench.add(1, std::to_string(position), position + 1, vendor,
                                       hr2000Plus, test.packetSize, 480));
        }
        // libusb starts only after every unit is on the bench.
        startLibusb();
        return listUSBDeviceIds(vendor, hr2000Plus);
    }

    EmulatedUsbBench bench;
};

TEST_F(LibusbPlatformTest, ListsUnitsInBusPortOrderWithTheirVendorAndProduct) {
    // Units are added out of port order, and only the HR2000+ units count for the IDs. The
    // expected paths show the listing sorted by bus, then port, each shown as bus-ports:address.
    bench.add(1, "3", 3, vendor, hr4000, 512, 480);
    bench.add(1, "2", 2, vendor, hr2000Plus, 64, 12);
    bench.add(2, "1", 4, vendor, hr2000Plus, 512, 480);
    LibusbPlatform& platform = startLibusb();
    ASSERT_TRUE(platform.available());

    std::vector<std::string> listed;
    for (const UsbUnitInfo& unit : platform.enumerate()) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %04X/%04X", unit.path.c_str(), unit.vendorId,
                      unit.productId);
        listed.push_back(text);
    }
    EXPECT_THAT(listed,
                ElementsAre("001-2:002 2457/1016", "001-3:003 2457/1012", "002-1:004 2457/1016"));

    const auto ids = listUSBDeviceIds(vendor, hr2000Plus);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(USBDeviceTable::instance().findEntry(ids[0])->devicePath, "001-2:002");
    EXPECT_EQ(USBDeviceTable::instance().findEntry(ids[1])->devicePath, "002-1:004");
    // Listing again gives the same IDs, not new ones.
    EXPECT_EQ(listUSBDeviceIds(vendor, hr2000Plus), ids);
}

TEST_F(LibusbPlatformTest, MachineWithoutUnitsListsNothingAndOpensNothing) {
    LibusbPlatform& platform = startLibusb();
    EXPECT_TRUE(platform.enumerate().empty());
    // With no units, opening a path gives no connection and probing finds zero units.
    EXPECT_EQ(platform.open("001-2:002"), nullptr);
    EXPECT_EQ(probeUSBDevices(vendor, hr2000Plus), 0);
    EXPECT_TRUE(listUSBDeviceIds(vendor, hr2000Plus).empty());
}

TEST_F(LibusbPlatformTest, OpenClaimsInterfaceZeroAndBulkTransfersUseTheGivenEndpoints) {
    ScriptedUnit& unit = bench.add(1, "2", 2, vendor, hr2000Plus, 512, 480);
    startLibusb();
    const auto ids = listUSBDeviceIds(vendor, hr2000Plus);
    ASSERT_EQ(ids.size(), 1u);

    USB usb(static_cast<std::uint32_t>(ids[0]));
    ASSERT_TRUE(usb.open());
    const std::uint8_t request = 0x09;
    EXPECT_EQ(usb.write(0x01, &request, 1), 1);

    std::vector<std::uint8_t> frame(4097);
    // The frame is 4097 bytes counting up from 1, wrapping at 256. 4097 is not a multiple of 512,
    // so the read asks the unit for 4608 bytes, which is 9 packets.
    std::iota(frame.begin(), frame.end(), std::uint8_t{1});
    unit.reply(0x82, frame);
    std::vector<std::uint8_t> received(4097);
    EXPECT_EQ(usb.read(0x82, received.data(), 4097), 4097);
    EXPECT_EQ(received, frame);

    // The unit's reply is three bytes, so a 17-byte read returns 3 and the fourth buffer byte
    // keeps its zero.
    unit.reply(0x81, {0x08, 0x34, 0x12});
    std::uint8_t reply[17] = {};
    EXPECT_EQ(usb.read(0x81, reply, 17), 3);  // a short reply is returned as it came
    EXPECT_THAT(std::vector<std::uint8_t>(reply, reply + 4), ElementsAre(0x08, 0x34, 0x12, 0x00));

    EXPECT_TRUE(usb.close());
    // Reads ask for whole 512-byte packets.
    EXPECT_THAT(unit.events(), ElementsAre("claim 0", "write 0x01 09", "read 0x82 4608",
                                           "read 0x81 512", "release 0"));
}

// Count bytes counting up from `first`, wrapping at 256.
std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t first) {
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Keeps only the read and clear events, so the cases compare what the unit was asked to send and
// not the claims, writes or releases.
std::vector<std::string> readsSeen(const ScriptedUnit& unit) {
    std::vector<std::string> reads;
    for (const std::string& event : unit.events())
        if (event.rfind("read ", 0) == 0 || event.rfind("clear ", 0) == 0) reads.push_back(event);
    return reads;
}

// One read: the endpoint, the length asked for, and the count it must return.
struct ReadStep {
    std::uint8_t endpoint;
    int length;
    int expected;
};

// One unit's case: its packet size, the replies queued per endpoint, the reads made, and the
// transfers the unit must see.
struct KeepingCase {
    const char* name;
    std::uint16_t packetSize;
    std::vector<std::pair<std::uint8_t, std::size_t>> replies;  // endpoint, reply length
    std::vector<ReadStep> reads;
    std::vector<std::string> transfers;  // what the unit was asked for
};

// Endpoint 0x83 is not in the configuration descriptor, so its packet size is unknown.
const KeepingCase keepingCases[] = {
    {"header then rest, 64-byte packets",
     64,
     {{0x81, 200}},
     {{0x81, 64, 64}, {0x81, 136, 136}},
     {"read 0x81 64", "read 0x81 192"}},
    {"header then rest out of one 512-byte packet",
     512,
     {{0x81, 200}},
     {{0x81, 64, 64}, {0x81, 136, 136}},
     {"read 0x81 512"}},
    {"short reply", 64, {{0x81, 3}}, {{0x81, 10, 3}}, {"read 0x81 64"}},
    {"kept bytes of a transfer that ended short end the reply",
     512,
     {{0x81, 200}, {0x81, 5}},
     {{0x81, 64, 64}, {0x81, 100, 100}, {0x81, 50, 36}, {0x81, 10, 5}},
     {"read 0x81 512", "read 0x81 512"}},
    {"kept bytes of a full transfer, then the bus",
     512,
     {{0x81, 600}},
     {{0x81, 64, 64}, {0x81, 1000, 536}},
     {"read 0x81 512", "read 0x81 1024"}},
    {"the bus part of a read keeps its excess too",
     512,
     {{0x81, 1200}},
     {{0x81, 64, 64}, {0x81, 600, 600}, {0x81, 536, 536}},
     {"read 0x81 512", "read 0x81 512", "read 0x81 512"}},
    {"each endpoint keeps its own",
     512,
     {{0x81, 200}, {0x82, 300}},
     {{0x81, 64, 64}, {0x82, 64, 64}, {0x81, 136, 136}, {0x82, 236, 236}},
     {"read 0x81 512", "read 0x82 512"}},
    {"unknown endpoint reads its own length",
     512,
     {{0x83, 200}},
     {{0x83, 64, 64}, {0x83, 136, 136}},
     {"read 0x83 64", "read 0x83 136"}},
};

// For example, in the case of a transfer that ended short: the 64-byte read asks the bus for 512
// and gets 200, keeping 136. The 100-byte read takes 100 of those, leaving 36. The 50-byte read
// gets only those 36, because the transfer ended short. The 10-byte read then asks the bus for 512
// and gets the second reply's 5.
TEST_F(LibusbPlatformTest, ReadsWholePacketsAndKeepsTheExcessForTheNextReadOfTheEndpoint) {
    std::vector<ScriptedUnit*> units;
    const auto ids = unitPerCase(keepingCases, units);
    ASSERT_EQ(ids.size(), units.size());

    for (std::size_t i = 0; i < units.size(); ++i) {
        const KeepingCase& test = keepingCases[i];
        SCOPED_TRACE(test.name);
        ScriptedUnit& unit = *units[i];
        USB usb(static_cast<std::uint32_t>(ids[i]));
        ASSERT_TRUE(usb.open());

        std::map<std::uint8_t, std::vector<std::uint8_t>> sent, received;
        std::uint8_t first = 1;
        for (const auto& [endpoint, length] : test.replies) {
            const auto bytes = pattern(length, first);
            // Each reply starts 101 higher (1, then 102), so bytes delivered to the wrong place
            // show.
            first = static_cast<std::uint8_t>(first + 101);
            unit.reply(endpoint, bytes);
            // Bytes sent are joined per endpoint. Comparing the maps checks that every byte came
            // back on its endpoint, in order, with none lost or repeated.
            sent[endpoint].insert(sent[endpoint].end(), bytes.begin(), bytes.end());
        }
        for (const ReadStep& step : test.reads) {
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(step.length));
            const int got = usb.read(step.endpoint, buffer.data(), step.length);
            ASSERT_EQ(got, step.expected) << "read of " << step.length;
            received[step.endpoint].insert(received[step.endpoint].end(), buffer.begin(),
                                           buffer.begin() + got);
        }
        EXPECT_EQ(received, sent);
        EXPECT_EQ(readsSeen(unit), test.transfers);
    }
}

// A packet size, the number of bytes after the 64-byte header, and the transfers the unit must
// see.
struct HeaderThenRestCase {
    std::uint16_t packetSize;
    int rest;
    std::vector<std::string> transfers;
};

// The framed-binary protocol reads a 64-byte header and then the rest of the reply in one read,
// whatever its length; on a 512-byte endpoint the header read keeps 448 bytes of the rest.
const HeaderThenRestCase headerThenRestCases[] = {
    {512, 449, {"read 0x81 512", "read 0x81 512"}},
    {512, 4096, {"read 0x81 512", "read 0x81 4096"}},
    // libusb hands the unit a long transfer in pieces of 16 KiB.
    {512,
     65536,
     {"read 0x81 512", "read 0x81 16384", "read 0x81 16384", "read 0x81 16384", "read 0x81 16384"}},
    {64, 449, {"read 0x81 64", "read 0x81 512"}},
    {64, 4096, {"read 0x81 64", "read 0x81 4096"}},
    {64,
     65536,
     {"read 0x81 64", "read 0x81 16384", "read 0x81 16384", "read 0x81 16384", "read 0x81 16384"}},
};

// For example, with 512-byte packets and 449 bytes after the header, the header read asks for 512
// and keeps 448. The rest then needs 1 more byte, rounded up to one 512-byte packet. With 65536
// bytes after the header, the 65088 still missing round up to 65536, which libusb asks for in four
// pieces.
TEST_F(LibusbPlatformTest, HeaderThenRestReadGetsTheWholeRestWhateverItsLength) {
    std::vector<ScriptedUnit*> units;
    const auto ids = unitPerCase(headerThenRestCases, units);
    ASSERT_EQ(ids.size(), units.size());

    for (std::size_t i = 0; i < units.size(); ++i) {
        const HeaderThenRestCase& test = headerThenRestCases[i];
        SCOPED_TRACE(std::to_string(test.rest) + " bytes after the header, " +
                     std::to_string(test.packetSize) + "-byte packets");
        ScriptedUnit& unit = *units[i];
        USB usb(static_cast<std::uint32_t>(ids[i]));
        ASSERT_TRUE(usb.open());

        // A pattern that does not repeat every 256 bytes, so a shifted byte shows.
        std::vector<std::uint8_t> sent(64 + static_cast<std::size_t>(test.rest));
        for (std::size_t b = 0; b < sent.size(); ++b)
            sent[b] = static_cast<std::uint8_t>((b * 7 + b / 251) & 0xFF);
        unit.reply(0x81, sent);

        // 0xEE marks bytes no read wrote.
        std::vector<std::uint8_t> received(sent.size(), 0xEE);
        ASSERT_EQ(usb.read(0x81, received.data(), 64), 64);
        EXPECT_EQ(usb.read(0x81, received.data() + 64, test.rest), test.rest);
        EXPECT_EQ(received, sent);
        EXPECT_EQ(readsSeen(unit), test.transfers);
    }
}

TEST_F(LibusbPlatformTest, ReadPastTheEndOfAShortTransferReturnsWhatCameWithoutWaiting) {
    ScriptedUnit& unit = bench.add(1, "2", 2, vendor, hr2000Plus, 512, 480);
    startLibusb();
    USB usb(static_cast<std::uint32_t>(listUSBDeviceIds(vendor, hr2000Plus).at(0)));
    ASSERT_TRUE(usb.open());

    const auto sent = pattern(200, 1);
    unit.reply(0x81, sent);
    std::vector<std::uint8_t> received(64 + 300);
    // The header read asks the bus for 512 and gets all 200 bytes, keeping 136 of them.
    ASSERT_EQ(usb.read(0x81, received.data(), 64), 64);
    // The unit's transfer ended with the 200th byte, so nothing more comes for this read; a
    // read that waited on the bus for it would wait for ever. Should it wait, a late reply
    // releases it so that the test fails instead of hanging.
    auto rest =
        std::async(std::launch::async, [&] { return usb.read(0x81, received.data() + 64, 300); });
    if (rest.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        // The late reply lets the waiting read finish, so the test ends instead of hanging.
        unit.reply(0x81, pattern(300, 0xF0));
        ADD_FAILURE() << "the read waited on the bus for bytes after the end of the transfer";
    }
    // 64 plus 136 makes the 200 bytes of the transfer.
    ASSERT_EQ(rest.get(), 136);
    EXPECT_EQ(std::vector<std::uint8_t>(received.begin(), received.begin() + 200), sent);
    EXPECT_THAT(readsSeen(unit), ElementsAre("read 0x81 512"));
}

TEST_F(LibusbPlatformTest, ClearingAHaltOrReopeningDropsTheKeptBytes) {
    ScriptedUnit& unit = bench.add(1, "2", 2, vendor, hr2000Plus, 512, 480);
    startLibusb();
    USB usb(static_cast<std::uint32_t>(listUSBDeviceIds(vendor, hr2000Plus).at(0)));
    ASSERT_TRUE(usb.open());
    std::uint8_t buffer[64] = {};

    unit.reply(0x81, pattern(200, 1));
    ASSERT_EQ(usb.read(0x81, buffer, 64), 64);
    // The halt clear drops the 136 kept bytes, so the next read returns the fresh 10 bytes and not
    // the old ones.
    usb.resetPipe(0x81);
    unit.reply(0x81, pattern(10, 0xA0));
    ASSERT_EQ(usb.read(0x81, buffer, 64), 10);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 10), pattern(10, 0xA0));

    unit.reply(0x81, pattern(200, 1));
    ASSERT_EQ(usb.read(0x81, buffer, 64), 64);
    // Closing and reopening drops the kept bytes the same way, with no clear sent to the unit.
    ASSERT_TRUE(usb.close());
    ASSERT_TRUE(usb.open());
    unit.reply(0x81, pattern(10, 0xB0));
    ASSERT_EQ(usb.read(0x81, buffer, 64), 10);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 10), pattern(10, 0xB0));

    EXPECT_THAT(readsSeen(unit), ElementsAre("read 0x81 512", "clear 0x81", "read 0x81 512",
                                             "read 0x81 512", "read 0x81 512"));
}

TEST_F(LibusbPlatformTest, LargestPacketSizeComesFromTheConfigurationDescriptor) {
    // Port 2 lists before port 3, so ids[0] is the 64-byte full-speed unit.
    bench.add(1, "2", 2, vendor, hr4000, 64, 12);
    bench.add(1, "3", 3, vendor, hr4000, 512, 480);
    startLibusb();
    const auto ids = listUSBDeviceIds(vendor, hr4000);
    ASSERT_EQ(ids.size(), 2u);
    USB fullSpeed(static_cast<std::uint32_t>(ids[0]));
    USB highSpeed(static_cast<std::uint32_t>(ids[1]));
    ASSERT_TRUE(fullSpeed.open());
    ASSERT_TRUE(highSpeed.open());
    EXPECT_EQ(fullSpeed.getMaxPacketSize(), 64);
    EXPECT_EQ(highSpeed.getMaxPacketSize(), 512);
}

TEST_F(LibusbPlatformTest, PipeResetClearsTheHaltOfEachEndpoint) {
    ScriptedUnit& unit = bench.add(1, "2", 2, vendor, hr2000Plus, 512, 480);
    startLibusb();
    USB usb(static_cast<std::uint32_t>(listUSBDeviceIds(vendor, hr2000Plus).at(0)));
    ASSERT_TRUE(usb.open());
    // Each endpoint's halt is cleared in the order asked, the OUT endpoint 0x01 included, with
    // nothing between the claim and the clears.
    for (std::uint8_t endpoint : {0x81, 0x82, 0x01}) usb.resetPipe(endpoint);
    EXPECT_THAT(unit.events(), ElementsAre("claim 0", "clear 0x81", "clear 0x82", "clear 0x01"));
}

TEST_F(LibusbPlatformTest, UnitThatDisappearsFailsItsTransfersAndLeavesTheTable) {
    ScriptedUnit& unit = bench.add(1, "2", 2, vendor, hr2000Plus, 512, 480);
    bench.add(1, "3", 3, vendor, hr2000Plus, 512, 480);
    startLibusb();
    const auto ids = listUSBDeviceIds(vendor, hr2000Plus);
    ASSERT_EQ(ids.size(), 2u);
    USB usb(static_cast<std::uint32_t>(ids[0]));
    ASSERT_TRUE(usb.open());

    bench.unplug(unit);
    std::uint8_t buffer[3] = {};
    // Once the unit is unplugged, reads and writes both give -1.
    EXPECT_EQ(usb.read(0x81, buffer, 3), -1);
    EXPECT_EQ(usb.write(0x01, buffer, 1), -1);

    // libusb learns of the removal from its hot-plug monitor, a moment later.
    std::vector<std::int32_t> left;
    // The listing is polled every 10 ms for up to 3 s until only one ID is left. That ID must be
    // the other unit's, unchanged.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    do {
        left = listUSBDeviceIds(vendor, hr2000Plus);
        if (left.size() == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_THAT(left, ElementsAre(ids[1]));
    // After the unplug, the connection counts as closed, so closing it again fails.
    EXPECT_FALSE(usb.isOpened());
    EXPECT_FALSE(usb.close());
}

// The emulated bus tells a unit that its host released from one whose file was closed with
// the interface still claimed (a program that ended with the unit open).
TEST_F(LibusbPlatformTest, AFileClosedWithItsInterfaceClaimedIsToldAndAReleasedOneIsNot) {
    bench.add(1, "2", 2, vendor, hr2000Plus, 512, 480);
    LibusbPlatform& platform = startLibusb();
    // Waits up to 3 s, in 5 ms steps, for the bus to count no open usbfs session.
    const auto sessionsEnded = [] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (sim::openUsbfsSessions() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return sim::openUsbfsSessions() == 0;
    };
    // The result is dropped here, so only what the steps below leave is checked.
    sim::takeUnitsLeftClaimed();

    // Our connection releases the interface before it closes the file.
    ASSERT_NE(platform.open("001-2:002"), nullptr);
    // The session of the platform's connection must end, and that connection must leave no unit
    // claimed.
    ASSERT_TRUE(sessionsEnded());
    EXPECT_TRUE(sim::takeUnitsLeftClaimed().empty());

    // A host that only closes the file leaves the release to the kernel.
    libusb_context* context = nullptr;
    // A separate raw libusb context claims interface 0 and then closes the handle without
    // releasing it.
    ASSERT_EQ(libusb_init(&context), 0);
    libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, vendor, hr2000Plus);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(libusb_claim_interface(handle, 0), 0);
    libusb_close(handle);
    libusb_exit(context);
    ASSERT_TRUE(sessionsEnded());
    // The bus reports exactly one unit left claimed.
    EXPECT_THAT(sim::takeUnitsLeftClaimed(), ElementsAre("a unit"));
}

}  // namespace
}  // namespace spectro::test
