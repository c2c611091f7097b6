// Setting the units up: a failed step ends the run before anything is acquired, integration
// times are held within the unit's limits, the trigger can be overridden, and a unit may be set
// up for no spectra at all.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "ShotChecks.h"
#include "ShotFileReader.h"
#include "ShotRun.h"

namespace quillfen::shots {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Gt;
using ::testing::IsEmpty;

// Two units, each with its own settings; `faults` goes to the second one.
std::string twoUnitBench(const std::string& trigger, const std::string& faults = "{}") {
    // The trigger and the faults are pasted in as raw JSON text, so callers pass literals such as
    // "null" or an object; only the second unit, HR+C0732, receives the faults, which lets the
    // first unit finish its setup before anything fails.
    return R"({"timing": "fast", "trigger": )" + trigger + R"(, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"},
        {"model": "HR2000+", "serial": "HR+C0732", "pattern": "ramp", "faults": )" +
           faults + "}]}";
}

// Each fragment is one or more "key": value members; it is pasted after the alias and its comma,
// so it must not be empty.
std::string twoEntries(const std::string& first, const std::string& second) {
    return R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha", )" + first +
           R"(}, {"SerialNumber": "HR+C0732", "SpectrometerName": "VIS", )" + second + "}]";
}

// One setup command made to fail on the second unit, with the console text the run must end on.
struct FailedStep {
    std::string name;
    int opcode;              // the command that fails on the second unit
    std::string lineBefore;  // the last line of the steps that worked
    // The exact message printed, and also the text of the final status with code 100 for VIS.
    std::string failure;
    // Whether "-a" is passed; without it the run ends with the "Press Enter to continue ..."
    // prompt after the failure.
    bool automatic;

    // Makes gtest print only the case's name instead of dumping the struct's bytes.
    friend void PrintTo(const FailedStep& param, std::ostream* out) { *out << param.name; }
};

// On both back ends: quillfen-sim and quillfen-usbemu name on standard error any unit the
// program left open, which a shot run takes as a fault.
class FailedSetupStep : public ::testing::TestWithParam<std::tuple<FailedStep, bool>> {};

TEST_P(FailedSetupStep, EndsTheRunWithExitCodeOneBeforeAnythingIsAcquiredAndClosesEveryUnit) {
    // The second element picks the back end that runOn starts: false for the simulator, true for
    // the emulated USB bus.
    const auto& [step, throughLibusb] = GetParam();
    ShotFolder folder;
    // std::to_string writes the opcode in decimal, so 0x6B becomes 107, because JSON has no hex
    // numbers.
    folder.writeBench(twoUnitBench(R"({"after_armed_ms": 50})",
                                   R"({"fail_opcodes": [)" + std::to_string(step.opcode) + "]}"));
    const std::string entry = R"("Spectra": 3, "TriggerType": "Hardware")";
    folder.writeConfiguration(twoEntries(entry + R"(, "DataFilePath": "shots/Halpha.h5")",
                                         entry + R"(, "DataFilePath": "shots/VIS.h5")"));
    folder.makeFolder("shots");
    // "-o" is given so that the folder check below can prove no corrected configuration is written
    // after a failed setup.
    std::vector<std::string> arguments{"-i", "config.json", "-o", "corrected.json"};
    if (step.automatic) arguments.push_back("-a");

    const Shot shot = runOn(folder, arguments, throughLibusb);

    EXPECT_EQ(shot.exitCode, 1);
    // For the Strobe case this is the delay line, a newline, "Set strobe failed, 6: Data transfer
    // error", a newline and nothing more; a non-automatic run ends on the prompt with no newline
    // after it.
    const std::string ending = step.lineBefore + "\n" + step.failure + "\n" +
                               (step.automatic ? "" : "Press Enter to continue ...");
    EXPECT_TRUE(shot.out.ends_with(ending)) << shot.out;
    EXPECT_THAT(shot.outLines, Contains("Setting spectrometer HR+C0732 (VIS)"));
    // Halpha's "HW configuration" status shows the first unit was fully set up before VIS failed.
    EXPECT_THAT(shot.statuses, Contains(Status{1, "HW configuration", "Halpha"}));
    ASSERT_FALSE(shot.statuses.empty());
    EXPECT_EQ(shot.statuses.back(), (Status{100, step.failure, "VIS"}));
    // Elsewhere in this file code 2 marks arming, 3 "Running", 5 "Finished" and 7 "File saved";
    // none of the listed codes may appear after a failed setup.
    for (int phase : {2, 3, 4, 5, 7}) EXPECT_THAT(statusesWithCode(shot, phase), IsEmpty());
    // Only the two input files remain: no corrected.json and no data files.
    EXPECT_THAT(folder.files(), ElementsAre("bench.json", "config.json"));
    EXPECT_THAT(folder.files("shots"), IsEmpty());
}

// Five failing steps times two back ends give ten cases.
INSTANTIATE_TEST_SUITE_P(
    Shots, FailedSetupStep,
    ::testing::Combine(
        ::testing::Values(
            FailedStep{"FirmwareVersion", 0x6B, "Setting spectrometer HR+C0732 (VIS)",
                       "Get FW version failed, 6: Data transfer error", true},
            FailedStep{"Strobe", 0x03,
                       " High Delay is 0 (set is 0), Low Delay is 1000 (set is 1000)",
                       "Set strobe failed, 6: Data transfer error", true},
            FailedStep{"IntegrationTime", 0x02, "   Trigger mode is Software (0)",
                       "Set integration time failed, 6: Data transfer error", true},
            FailedStep{"Status", 0xFE, "   Trigger mode is Software (0)",
                       "Get status/integration time failed, 6: Data transfer error", true},
            FailedStep{"TestSpectrumWithoutAutomaticMode", 0x09, "   Specta count is 3",
                       "Get test spectrum failed, 6: Data transfer error", false}),
        ::testing::Bool()),
    [](const auto& info) {
        // The step name followed by backendName of the flag gives each combination its own test
        // name.
        return std::get<0>(info.param).name + backendName(std::get<1>(info.param));
    });

// The HR2000+ takes 1000 us to 655350000 us. On a "fast" bench the longest exposure costs no
// time, but the settle wait after setup is its ten-second maximum.
struct ClampCase {
    std::string name;
    // Raw JSON number text, so a negative value such as "-1" can be written into the
    // configuration.
    std::string halphaConfigured;
    std::string visConfigured;
    // Every console line that starts with "   Integration time", in order over both units.
    std::vector<std::string> integrationLines;
    // Expected both in corrected.json and in the file's IntegrationTime_us attribute.
    std::uint32_t halphaSet;
    std::uint32_t visSet;
    // A unit already within the limits, such as one at exactly 1000 us, gets no warning.
    std::vector<std::string> changedUnits;  // each gets a warning

    friend void PrintTo(const ClampCase& param, std::ostream* out) { *out << param.name; }
};

class IntegrationTimeClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(IntegrationTimeClamp, HoldsTheIntegrationTimeWithinTheUnitsLimits) {
    const ClampCase& clamp = GetParam();
    ShotFolder folder;
    folder.writeBench(twoUnitBench("null"));
    folder.writeConfiguration(twoEntries(R"("IntegrationTime_us": )" + clamp.halphaConfigured,
                                         R"("IntegrationTime_us": )" + clamp.visConfigured));

    // Without "-s" and without a DataFilePath, the files appear as "<alias>_0.h5" in the folder
    // root.
    const Shot shot = runShot(folder, {"-a", "-i", "config.json", "-o", "corrected.json"});

    EXPECT_EQ(shot.exitCode, 0);
    EXPECT_THAT(linesStartingWith(shot.outLines, "   Integration time"),
                ElementsAreArray(clamp.integrationLines));
    std::vector<Status> warnings;
    for (const auto& unit : clamp.changedUnits)
        warnings.push_back({101, "Integration time changed.", unit});
    // Warnings with code 101 must come in the order of changedUnits, one per changed unit.
    EXPECT_THAT(statusesWithCode(shot, 101), ElementsAreArray(warnings));
    const auto corrected = nlohmann::json::parse(testing::readFile(folder.file("corrected.json")));
    ASSERT_EQ(corrected.size(), 2u);
    // corrected.json stores the clamped value, not the one that was configured.
    EXPECT_EQ(corrected[0]["IntegrationTime_us"], clamp.halphaSet);
    EXPECT_EQ(corrected[1]["IntegrationTime_us"], clamp.visSet);
    for (const auto& [file, set] :
         {std::pair{"Halpha_0.h5", clamp.halphaSet}, std::pair{"VIS_0.h5", clamp.visSet}}) {
        SCOPED_TRACE(file);
        const auto attributes = readShotFile(folder.file(file)).spectraAttributes;
        ASSERT_TRUE(attributes.contains("IntegrationTime_us"));
        ASSERT_TRUE(attributes.contains("SamplingFrequency"));
        EXPECT_THAT(attributes.at("IntegrationTime_us").values, ElementsAre(set));
        // The sampling frequency is 1e6 divided by the set time: 1000 us gives 1000 Hz, and
        // 655350000 us gives about 0.001526 Hz.
        EXPECT_THAT(attributes.at("SamplingFrequency").values, ElementsAre(1e6 / set));
    }
}

constexpr auto RAISED_TO_MINIMUM =
    "   Integration time (100 us) is lower than minimum integration time (1000 us), using minimum.";
// The same line serves a configured "-1" and a configured 4294967295, since both arrive as
// 4294967295.
constexpr auto LOWERED_TO_MAXIMUM =
    "   Integration time (4294967295 us) is higher than maximum integration time (655350000 us), "
    "using maximum.";

INSTANTIATE_TEST_SUITE_P(Shots, IntegrationTimeClamp,
                         ::testing::Values(
                             // A negative value in the file is the largest unsigned one.
                             ClampCase{"BelowTheMinimumAndNegative",
                                       "100",
                                       "-1",
                                       {RAISED_TO_MINIMUM, "   Integration time is 1000 us",
                                        LOWERED_TO_MAXIMUM, "   Integration time is 655350000 us"},
                                       1000,
                                       655350000,
                                       {"Halpha", "VIS"}},
                             ClampCase{"AboveTheMaximumAndAtTheMinimum",
                                       "4294967295",
                                       "1000",
                                       {LOWERED_TO_MAXIMUM, "   Integration time is 655350000 us",
                                        "   Integration time is 1000 us"},
                                       655350000,
                                       1000,
                                       {"Halpha"}}),
                         [](const auto& info) { return info.param.name; });

TEST(TriggerOverride, PutsHardwareTriggeredUnitsInSoftwareModeForThisShotOnly) {
    ShotFolder folder;
    folder.writeBench(twoUnitBench("null"));  // a hardware-triggered burst would never start
    const std::string entry = R"("Spectra": 3, "TriggerType": "Hardware")";
    folder.writeConfiguration(twoEntries(entry, entry));

    const Shot shot =
        runShot(folder, {"-a", "-t", "sw", "-i", "config.json", "-o", "corrected.json"});

    EXPECT_EQ(shot.exitCode, 0);
    EXPECT_THAT(shot.outLines, Contains("Trigger overwritten on sw."));
    // Each unit prints its mode twice, once with the numeric code and once without, so two units
    // give four lines.
    EXPECT_THAT(linesStartingWith(shot.outLines, "   Trigger mode is "),
                ElementsAre("   Trigger mode is Software (0)", "   Trigger mode is Software",
                            "   Trigger mode is Software (0)", "   Trigger mode is Software"));
    ASSERT_FALSE(shot.statuses.empty());
    // The shot ends with "Finished", which carries an empty alias.
    EXPECT_EQ(shot.statuses.back(), (Status{5, "Finished", ""}));
    for (const char* file : {"Halpha_0.h5", "VIS_0.h5"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(holdsRampRows(readShotFile(folder.file(file)).spectra, 1, 3));
    }
    const auto corrected = nlohmann::json::parse(testing::readFile(folder.file("corrected.json")));
    ASSERT_EQ(corrected.size(), 2u);
    // The override holds for this shot only: the corrected configuration keeps "Hardware" for both
    // units.
    EXPECT_EQ(corrected[0]["TriggerType"], "Hardware");
    EXPECT_EQ(corrected[1]["TriggerType"], "Hardware");
}

TEST(NoSpectra, AUnitSetUpForNoSpectraGetsAnEmptyFileAndLeavesTheReferenceToTheOther) {
    ShotFolder folder;
    folder.writeBench(twoUnitBench("null"));
    folder.writeConfiguration(R"([
        {"SerialNumber": "HR+C1834", "SpectrometerName": "Empty", "Spectra": 0},
        {"SerialNumber": "HR+C0732", "SpectrometerName": "Full", "Spectra": 3}])");

    const Shot shot = runShot(folder, {"-a", "-i", "config.json"});

    EXPECT_EQ(shot.exitCode, 0);
    // The unit with no spectra still acquires one spectrum during its setup.
    EXPECT_TRUE(containsInOrder(shot.outLines,
                                {"Setting spectrometer HR+C1834 (Empty)", "   Specta count is 0",
                                 "   Spectrum was acquired to set spectrometer", " Done",
                                 "Setting spectrometer HR+C0732 (Full)"}));
    // No average for the empty burst; the full one is the reference.
    ASSERT_GE(shot.outLines.size(), 7u);
    // The last seven console lines are the statistics: three for Empty, which has no average time,
    // and four for Full.
    const std::vector<std::string> statistics(shot.outLines.end() - 7, shot.outLines.end());
    // The range 0 to the largest double only demands that a non-negative number be printed.
    expectConsole(statistics,
                  {"Acquisition statistic for spectrometer HR+C1834 (Empty)",
                   " Temperature: 24.9984" + DEGREES_CELSIUS,
                   " Delay relative to the first finished spectrometer: 0 ms",
                   "Acquisition statistic for spectrometer HR+C0732 (Full)",
                   " Temperature: 24.9984" + DEGREES_CELSIUS,
                   Measured{" Average time: ", 0.0, std::numeric_limits<double>::max(), " ms"},
                   " Delay relative to the first finished spectrometer: 0 ms"});
    // Each file is saved as its burst ends, which may come in either order.
    EXPECT_THAT(statusesWithCode(shot, 7),
                ::testing::UnorderedElementsAre(Status{7, "File saved", "Empty"},
                                                Status{7, "File saved", "Full"}));

    const ShotFileContents empty = readShotFile(folder.file("Empty_0.h5"));
    // With zero rows, the file still keeps the unit's 2048 pixels as its second dimension.
    EXPECT_THAT(empty.spectra.shape, ElementsAre(0u, 2048u));
    EXPECT_THAT(empty.timeDifferences.shape, ElementsAre(0u));
    EXPECT_THAT(empty.wavelengths.shape, ElementsAre(2048u));
    ASSERT_TRUE(empty.spectraAttributes.contains("RelativeDelayTime"));
    // Empty's relative delay is 0, because the full burst is the reference.
    EXPECT_THAT(empty.spectraAttributes.at("RelativeDelayTime").values, ElementsAre(0.0));
    const ShotFileContents full = readShotFile(folder.file("Full_0.h5"));
    EXPECT_TRUE(holdsRampRows(full.spectra, 1, 3));
    EXPECT_THAT(full.timeDifferences.values, Each(Gt(0.0)));
}

// A single USB2000 with no trigger and no TriggerType in its entry, run automatically.
TEST(WithoutBurstCollection, AUnitSkipsWhatItLacksAndTakesItsBurstThroughItsProtocol) {
    // A USB2000 has no raw-USB collection and no FPGA: no firmware version and no strobe
    // delays, which setup skips with a warning each; no board thermometer. Its burst runs
    // through its spectrometer feature and its file holds the spectra the unit sent.
    ShotFolder folder;
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "USB2000", "serial": "USB2G1010", "pattern": "ramp"}]})");
    folder.writeConfiguration(R"([{"SerialNumber": "USB2G1010", "SpectrometerName": "Plain",
        "IntegrationTime_us": 4000, "Spectra": 3}])");

    const Shot shot = runShot(folder, {"-a", "-i", "config.json"});

    EXPECT_EQ(shot.exitCode, 0);
    EXPECT_TRUE(containsInOrder(
        shot.outLines,
        {"Setting spectrometer USB2G1010 (Plain)", " Firmware version not available on this model",
         " Strobe not available on this model", " Spectrometer strobe is enabled",
         " Setting integration time:", "   Integration time is 4000 us",
         "   Spectrum length is 2048", " Done", "Collecting spectra",
         "Acquisition statistic for spectrometer USB2G1010 (Plain)",
         " Temperature: nan" + DEGREES_CELSIUS}));
    // The strobe warning is printed once; no delay lines follow it.
    EXPECT_THAT(linesStartingWith(shot.outLines, " Strobe not available"),
                ElementsAre(" Strobe not available on this model"));
    EXPECT_THAT(linesStartingWith(shot.outLines, " High Delay"), ElementsAre());
    ASSERT_EQ(linesStartingWith(shot.outLines, " Average time: ").size(), 1u);
    // The average time must be a real value, not "n/a".
    EXPECT_NE(linesStartingWith(shot.outLines, " Average time: ").front(), " Average time: n/a");
    EXPECT_THAT(statusesWithCode(shot, 101),
                ElementsAre(Status{101, "Firmware version not available.", "Plain"},
                            Status{101, "Strobe not available.", "Plain"}));
    // No status with code 100 is allowed: the missing features give warnings with code 101, not
    // failures.
    EXPECT_THAT(statusesWithCode(shot, 100), ElementsAre());
    EXPECT_THAT(shot.statuses, Contains(Status{3, "Running", ""}));
    EXPECT_THAT(statusesWithCode(shot, 7), ElementsAre(Status{7, "File saved", "Plain"}));
    const ShotFileContents file = readShotFile(folder.file("Plain_0.h5"));
    EXPECT_TRUE(holdsRampRows(file.spectra, 1, 3));
    EXPECT_THAT(file.timeDifferences.values, Each(Gt(0.0)));
    // With no board thermometer, the file has no PCBTemperature attribute.
    EXPECT_FALSE(file.spectraAttributes.contains("PCBTemperature"));
}

TEST(ImpossibleBuffers, FailTheSetupBeforeAnythingIsAllocated) {
    ShotFolder folder;
    folder.writeBench(twoUnitBench("null"));
    // 2000000 spectra of 2048 values each make 4096000000 values; the second unit has no entry.
    folder.writeConfiguration(R"([{"SerialNumber": "HR+C1834", "Spectra": 2000000}])");

    const Shot shot = runShot(folder, {"-a", "-i", "config.json", "-o", "corrected.json"});

    const std::string text =
        "Cannot allocate buffers for spectrometer HR+C1834 (2000000 x 2048 values)";
    EXPECT_EQ(shot.exitCode, 1);
    EXPECT_THAT(shot.outLines, Contains(text));
    EXPECT_THAT(shot.statuses, Contains(Status{100, text, "HR+C1834"}));
    // No corrected configuration is written when setup fails.
    EXPECT_FALSE(folder.exists("corrected.json"));
    EXPECT_THAT(statusesWithCode(shot, 2), IsEmpty());  // nothing was armed
}

}  // namespace
}  // namespace quillfen::shots
