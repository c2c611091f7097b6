// quillfen-units through libusb on the emulated bus: every attached unit with what it says
// about itself, and the ones that cannot be opened with the reason.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ShotRun.h"
#include "support/BuildPaths.h"
#include "support/Subprocess.h"

namespace quillfen::shots {
namespace {

#ifdef QUILLFEN_HAS_USBEMU
// Four units are on the bench, and the USB4000 carries the no_access fault. In the expected
// output, bus addresses run from 002 upward in bench order, STS first and USB4000 at 005. The
// index column numbers the three units that open in the opposite order.
constexpr auto BENCH = R"({"timing": "fast", "trigger": null, "devices": [
    {"model": "STS", "serial": "STS00417"},
    {"model": "QE-PRO", "serial": "QEP01234"},
    {"model": "HR2000+", "serial": "HR+C1834"},
    {"model": "USB4000", "serial": "USB4C0001", "faults": {"no_access": true}}]})";

TEST(UnitsToolThroughLibusb, ListsEveryUnitInSlotOrderAndTheOnesThatCannotBeOpened) {
    ShotFolder folder;
    folder.writeBench(BENCH);

    // With no arguments, the tool prints the table form.
    const auto run = runToolOnUsb(folder, build_paths::quillfenUnits, {});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole output is compared at once, so column widths, the "-" for firmware the QE-PRO does
    // not report, and the trailing line for the unit that cannot be opened are all fixed here.
    EXPECT_EQ(
        run.out,
        "index  model       serial    bus                   firmware  pixels  integration "
        "time (us)\n"
        "0      HR2000PLUS  HR+C1834  bus 001, address 004  12288     2048    1000 to "
        "655350000\n"
        "1      QE-PRO      QEP01234  bus 001, address 003  -         1044    10000 to "
        "1600000000\n"
        "2      STS         STS00417  bus 001, address 002  800       1024    10 to 85000000\n"
        "Spectrometer on bus 001, address 005 cannot be opened: LIBUSB_ERROR_BUSY (see "
        "\"Permissions\" in the README)\n");
    // The unit that cannot be opened is reported on standard output; standard error must stay
    // empty.
    EXPECT_EQ(run.err, "");
}

TEST(UnitsToolThroughLibusb, TheSameAsJson) {
    ShotFolder folder;
    folder.writeBench(BENCH);

    const auto run = runToolOnUsb(folder, build_paths::quillfenUnits, {"--json"});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto listing = nlohmann::json::parse(run.out);
    // ASSERT stops the test before indexing past the array. Only units that opened are listed, and
    // the busy one goes to not_opened.
    ASSERT_EQ(listing["units"].size(), 3u) << run.out;
    EXPECT_EQ(listing["units"][2], nlohmann::json::parse(R"({"index": 2, "model": "STS",
        "serial": "STS00417", "bus": "bus 001, address 002", "firmware": 800, "pixels": 1024,
        "integration_time_us": [10, 85000000]})"));
    // The QE-PRO's firmware, shown as "-" in the table, is JSON null here.
    EXPECT_EQ(listing["units"][1]["firmware"], nullptr);
    // In JSON the reason is only the libusb error name, without the README pointer of the text
    // form.
    EXPECT_EQ(listing["not_opened"], nlohmann::json::parse(R"([{"bus": "bus 001, address 005",
        "reason": "LIBUSB_ERROR_BUSY"}])"));
}
#endif

}  // namespace
}  // namespace quillfen::shots
