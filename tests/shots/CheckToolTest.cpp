// quillfen-check through libusb on the emulated bus: the serial numbers and integration time
// limits come from the attached units, which are opened and closed again without a shot.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShotRun.h"
#include "support/BuildPaths.h"
#include "support/Subprocess.h"

namespace quillfen::shots {
namespace {

using ::testing::ElementsAre;

#ifdef QUILLFEN_HAS_USBEMU
// Runs the quillfen-check program from the build tree on the emulated USB bus and returns its exit
// code and its standard output and error.
testing::ProgramRun checkOnUsb(const ShotFolder& folder,
                               const std::vector<std::string>& arguments) {
    return runToolOnUsb(folder, build_paths::quillfenCheck, arguments);
}

// Three entries, each wrong in its own way: the tool must report all of them, not stop at the
// first, and still leave the folder untouched.
TEST(CheckToolThroughLibusb, NamesWhatWouldNotRunAsWrittenFromTheAttachedUnitsAndTouchesNothing) {
    ShotFolder folder;
    // The third unit has the no_access fault. The emulated bus gives addresses from 2, so it shows
    // as address 004 and counts as not attached.
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834"},
        {"model": "QE-PRO", "serial": "QEP01234"},
        {"model": "USB4000", "serial": "USB4C0001", "faults": {"no_access": true}}]})");
    // The shots folder exists, so only the UV entry's folder, uv, is missing.
    folder.makeFolder("shots");
    // Entry #0 misspells its integration time key, #1 asks for 10 us against the unit's range
    // starting at 10000, and #2 names the unit that cannot be opened.
    folder.writeConfiguration(R"([
        {"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha", "IntegrationTme_us": 4000,
         "TriggerType": "Hardware", "DataFilePath": "shots/Halpha_{shot}.h5"},
        {"SerialNumber": "QEP01234", "SpectrometerName": "NIR", "IntegrationTime_us": 10,
         "DataFilePath": "shots/NIR_{shot}.h5"},
        {"SerialNumber": "USB4C0001", "SpectrometerName": "UV", "DataFilePath": "uv/UV.h5"}])");

    // "-s 12" sets the shot number that the verdict line names.
    const auto run = checkOnUsb(folder, {"-s", "12", "config.json"});

    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The open failure comes first, then the entries by index, and the verdict line comes last.
    EXPECT_THAT(testing::lines(run.out),
                ElementsAre("Spectrometer on bus 001, address 004 cannot be opened: "
                            "LIBUSB_ERROR_BUSY (see \"Permissions\" in the README)",
                            "#0: IntegrationTme_us: did you mean IntegrationTime_us?",
                            "#1 (NIR): IntegrationTime_us 10 would become 10000 (the unit takes "
                            "10000 to 1600000000)",
                            "#2 (UV): no attached unit has serial number USB4C0001",
                            "#2 (UV): data folder uv: No such file or directory",
                            "config.json: shot 12 would not run as written."));
    // Nothing was written, and every unit was released (quillfen-usbemu would say otherwise).
    EXPECT_EQ(run.err, "");
    // Neither a corrected configuration nor a data file was written.
    EXPECT_THAT(folder.files(), ElementsAre("bench.json", "config.json"));
    EXPECT_THAT(folder.files("shots"), ::testing::IsEmpty());
}

// Only a serial number and a path are given, so every other setting takes its default. Without
// "-s" the verdict names shot 0.
TEST(CheckToolThroughLibusb, AConfigurationThatRunsAsWrittenEndsWithZero) {
    ShotFolder folder;
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834"}]})");
    folder.writeConfiguration(R"([{"SerialNumber": "HR+C1834", "DataFilePath": "a.h5"}])");

    const auto run = checkOnUsb(folder, {"config.json"});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole output is the one verdict line.
    EXPECT_EQ(run.out, "config.json: shot 0 would run as written.\n");
}
#endif

}  // namespace
}  // namespace quillfen::shots
