/*
 * Exercises the process-wide USB device table through a scripted platform. Units are plugged and
 * unplugged by path. probeUSBDevices and listUSBDeviceIds then rebuild the entries for one vendor
 * and product pair, and openUSBDevice, cancelUsbTransfers and findEntry inspect what each entry
 * holds. The tests check that ids stay stable across probes, that a probe touches only entries of
 * its own pair, that a full table refuses a probe without changing any entry, and that connections
 * are released when their unit disappears.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "device/buses/usb/platform/USBDeviceTable.h"
#include "device/support/ScriptedUsbFixture.h"

namespace spectro::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These values are only matched against plugged units; the tests rely on hr2000Plus and maya
// differing, not on what the values are.
constexpr std::uint16_t vendor = 0x2457;
constexpr std::uint16_t hr2000Plus = 0x1016;
constexpr std::uint16_t maya = 0x102A;

using USBDeviceTableTest = ScriptedUsbFixture;

// All tests inspect the one shared instance, so findEntry sees exactly the entries that the probes
// created.
const USBDeviceTable& table() { return USBDeviceTable::instance(); }

TEST_F(USBDeviceTableTest, SecondProbeWithNothingChangedKeepsEntriesAndIds) {
    platform->plug("001-1:002", vendor, hr2000Plus);
    platform->plug("001-2:003", vendor, maya);
    platform->plug("001-3:004", vendor, hr2000Plus);

    // Listing probes first: the two hr2000Plus units get consecutive ids in plug order, and the
    // maya unit plugged between them is skipped.
    const auto first = listUSBDeviceIds(vendor, hr2000Plus);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1], first[0] + 1);
    EXPECT_EQ(table().findEntry(first[1])->devicePath, "001-3:004");

    // A repeat probe with nothing changed returns the unit count and neither renumbers nor adds
    // entries.
    EXPECT_EQ(probeUSBDevices(vendor, hr2000Plus), 2);
    EXPECT_EQ(listUSBDeviceIds(vendor, hr2000Plus), first);
    EXPECT_EQ(table().entryCount(), 2);  // the other product was never entered
}

TEST_F(USBDeviceTableTest, UnpluggedUnitLosesItsEntryAndComesBackWithAHigherId) {
    platform->plug("001-1:002", vendor, hr2000Plus);
    platform->plug("001-2:003", vendor, hr2000Plus);
    const auto before = listUSBDeviceIds(vendor, hr2000Plus);
    ASSERT_EQ(before.size(), 2u);

    platform->unplug("001-1:002");
    // The remaining unit keeps its id; the unplugged unit's entry is removed at the probe done by
    // this listing.
    EXPECT_THAT(listUSBDeviceIds(vendor, hr2000Plus), ElementsAre(before[1]));
    EXPECT_EQ(table().findEntry(before[0]), nullptr);

    // Re-plugged, the unit gets a new address; it takes the freed first position.
    platform->plug("001-1:005", vendor, hr2000Plus);
    const auto after = listUSBDeviceIds(vendor, hr2000Plus);
    ASSERT_EQ(after.size(), 2u);
    // The new id is larger than any earlier one, so ids are not reused, while the list order
    // follows table position rather than id.
    EXPECT_GT(after[0], before[1]);
    EXPECT_EQ(after[1], before[1]);
}

TEST_F(USBDeviceTableTest, ProbingOnePairLeavesEntriesOfOthersAlone) {
    platform->plug("001-1:002", vendor, hr2000Plus);
    platform->plug("001-2:003", vendor, maya);
    const auto hrIds = listUSBDeviceIds(vendor, hr2000Plus);
    const auto mayaIds = listUSBDeviceIds(vendor, maya);
    ASSERT_EQ(mayaIds.size(), 1u);

    platform->unplug("001-2:003");
    // Probing hr2000Plus alone leaves the stale maya entry in place even though its unit is gone;
    // only a probe of maya's own pair removes it.
    EXPECT_EQ(probeUSBDevices(vendor, hr2000Plus), 1);
    EXPECT_NE(table().findEntry(mayaIds[0]), nullptr);
    EXPECT_EQ(table().entryCount(), 2);

    EXPECT_EQ(probeUSBDevices(vendor, maya), 0);
    EXPECT_EQ(table().findEntry(mayaIds[0]), nullptr);
    EXPECT_EQ(listUSBDeviceIds(vendor, hr2000Plus), hrIds);
}

TEST_F(USBDeviceTableTest, CancellingOneUnitLeavesTheOthersAlone) {
    const auto first = platform->plug("001-1:002", vendor, hr2000Plus);
    const auto second = platform->plug("001-2:003", vendor, hr2000Plus);
    const auto ids = listUSBDeviceIds(vendor, hr2000Plus);
    ASSERT_EQ(ids.size(), 2u);
    // Cancelling needs an open handle, so an entry that exists but is not open reports false.
    EXPECT_FALSE(cancelUsbTransfers(ids[0]));  // not open yet
    int errorCode = -1;
    const auto firstHandle = openUSBDevice(ids[0], errorCode);
    const auto secondHandle = openUSBDevice(ids[1], errorCode);
    // errorCode is overwritten by each open, so this check covers only the second open.
    ASSERT_EQ(errorCode, 0);

    EXPECT_TRUE(cancelUsbTransfers(ids[0]));
    EXPECT_TRUE(first->cancelled);
    EXPECT_FALSE(second->cancelled);
    // An id with no entry at all also reports false.
    EXPECT_FALSE(cancelUsbTransfers(ids[1] + 1));
}

TEST_F(USBDeviceTableTest, FullTableRefusesANewUnitAndChangesNoEntry) {
    // Distinct paths fill the table to capacity; the assertion below pins that capacity at 127.
    for (int i = 0; i < USBDeviceTable::capacity; ++i)
        platform->plug("001-" + std::to_string(100 + i) + ":001", vendor, hr2000Plus);
    const auto full = listUSBDeviceIds(vendor, hr2000Plus);
    ASSERT_EQ(full.size(), 127u);

    platform->plug("002-1:001", vendor, hr2000Plus);
    // With one unit too many the whole probe fails with -1, and a listing after such a probe
    // yields no ids at all, not the 127 already entered.
    EXPECT_EQ(probeUSBDevices(vendor, hr2000Plus), -1);
    EXPECT_THAT(listUSBDeviceIds(vendor, hr2000Plus), IsEmpty());
    EXPECT_EQ(table().entryCount(), 127);
    for (std::int32_t id : full) EXPECT_NE(table().findEntry(id), nullptr);

    // The refused probe must not leave its seen marks behind: a unit unplugged afterwards
    // disappears at the next probe.
    platform->unplug("002-1:001");
    // This is index 4 of the fill loop, expected to be full[4] because ids follow plug order.
    platform->unplug("001-104:001");
    EXPECT_EQ(probeUSBDevices(vendor, hr2000Plus), 126);
    EXPECT_EQ(table().findEntry(full[4]), nullptr);
}

TEST_F(USBDeviceTableTest, OpenSucceedsOnceAndRefusesUnknownAndOpenEntries) {
    auto unit = platform->plug("001-1:002", vendor, hr2000Plus);
    const auto ids = listUSBDeviceIds(vendor, hr2000Plus);
    ASSERT_EQ(ids.size(), 1u);

    int error = 99;
    // openUSBDevice returns a weak reference, and lock promotes it here; the entry's openHandle
    // holds the same owning pointer.
    auto handle = openUSBDevice(ids[0], error).lock();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(handle->deviceID, ids[0]);
    EXPECT_EQ(table().findEntry(ids[0])->openHandle, handle);

    error = 99;
    // A second open of an already open entry fails with -1 and makes no extra connection, as
    // liveConnections stays 1 below.
    EXPECT_TRUE(openUSBDevice(ids[0], error).expired());
    EXPECT_EQ(error, -1);
    error = 99;
    EXPECT_TRUE(openUSBDevice(ids[0] + 1000, error).expired());
    EXPECT_EQ(error, -1);
    EXPECT_EQ(unit->liveConnections, 1);
}

TEST_F(USBDeviceTableTest, OpenFailsForAUnitThatCannotBeOpenedOrNowReportsAnotherProduct) {
    // Three ways open can fail: the unit refuses to open, or once opened it reports a different
    // vendor or product than it was probed with.
    auto refusing = platform->plug("001-1:002", vendor, hr2000Plus);
    refusing->openable = false;
    auto changed = platform->plug("001-2:003", vendor, hr2000Plus);
    changed->vendorWhenOpened = 0x1234;
    auto other = platform->plug("001-3:004", vendor, hr2000Plus);
    other->productWhenOpened = maya;
    const auto ids = listUSBDeviceIds(vendor, hr2000Plus);
    ASSERT_EQ(ids.size(), 3u);

    for (std::int32_t id : ids) {
        int error = 0;
        EXPECT_TRUE(openUSBDevice(id, error).expired()) << id;
        EXPECT_EQ(error, -1);
        EXPECT_EQ(table().findEntry(id)->openHandle, nullptr);
    }
    // The mismatching units were opened and then let go, so no connection to them remains.
    EXPECT_EQ(changed->liveConnections, 0);
    EXPECT_EQ(other->liveConnections, 0);
}

TEST_F(USBDeviceTableTest, ProbeOfAnUnpluggedOpenUnitReleasesItsConnection) {
    auto unit = platform->plug("001-1:002", vendor, hr2000Plus);
    const auto ids = listUSBDeviceIds(vendor, hr2000Plus);
    int error = -1;
    std::weak_ptr<USBDeviceHandle> handle = openUSBDevice(ids[0], error);
    ASSERT_EQ(unit->liveConnections, 1);

    platform->unplug("001-1:002");
    // The probe drops the entry of the unplugged unit, and with it the handle, so the weak
    // reference expires and the connection closes.
    EXPECT_EQ(probeUSBDevices(vendor, hr2000Plus), 0);
    EXPECT_EQ(unit->liveConnections, 0);
    EXPECT_TRUE(handle.expired());
}

}  // namespace
}  // namespace spectro::test
