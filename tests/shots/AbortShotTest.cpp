// SIGINT and SIGTERM stop a shot cleanly: the units stop, what each took is saved as a
// part-way burst, "Aborted" is told, and the run exits with 1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "ShotChecks.h"
#include "ShotFileReader.h"
#include "ShotRun.h"

namespace quillfen::shots {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// The Halpha waits for a trigger that never comes; the STS takes a long burst on its own.
constexpr auto WAITING_BENCH = R"({"timing": "realtime", "trigger": null, "devices": [
    {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"},
    {"model": "STS", "serial": "S05123", "pattern": "ramp"}]})";
constexpr auto WAITING_CONFIGURATION = R"([
    {"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha", "Spectra": 5,
     "TriggerType": "Hardware"},
    {"SerialNumber": "S05123", "SpectrometerName": "STS", "Spectra": 3000,
     "IntegrationTime_us": 10000}])";
const std::string RUNNING = R"("msg":"Running")";

// The rows that hold a spectrum: the burst's first rows, then zeros.
std::uint64_t rowsTaken(const StoredValues& spectra) {
    const std::uint64_t pixels = spectra.shape.at(1);
    std::uint64_t rows = 0;
    while (rows < spectra.shape.at(0)) {
        bool any = false;
        for (std::uint64_t p = 0; p < pixels; ++p)
            any = any || spectra.values[rows * pixels + p] != 0;
        if (!any) break;
        ++rows;
    }
    return rows;
}

class AbortedShot : public ::testing::TestWithParam<bool> {
  protected:
    Shot run(const ShotFolder& folder, const std::vector<std::string>& arguments,
             const std::vector<testing::Interruption>& interruptions) {
        return runOn(folder, arguments, GetParam(), interruptions);
    }
};

TEST_P(AbortedShot, DuringTheBurstKeepsWhatEachUnitTookAndEndsWithOne) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ShotFolder folder;
        folder.writeBench(WAITING_BENCH);
        folder.writeConfiguration(WAITING_CONFIGURATION);

        const Shot shot = run(folder, {"-a", "-i", "config.json", "-s", "7"},
                              {{RUNNING, signal, std::chrono::milliseconds(300)}});

        EXPECT_EQ(shot.exitCode, 1);
        EXPECT_TRUE(containsInOrder(
            shot.outLines, {"Collecting spectra",
                            "Aborted: the spectrometers stop, keep what they took and are closed.",
                            "Acquisition statistic for spectrometer HR+C1834 (Halpha)",
                            "Acquisition statistic for spectrometer S05123 (STS)"}));
        EXPECT_THAT(statusesWithCode(shot, 100), Contains(Status{100, "Aborted", ""}));
        EXPECT_THAT(shot.statuses, Not(Contains(Status{5, "Finished", ""})));
        EXPECT_THAT(statusesWithCode(shot, 7),
                    UnorderedElementsAre(Status{7, "File saved", "Halpha"},
                                         Status{7, "File saved", "STS"}));
        // The waiting unit took nothing; the other kept the spectra it took, in order.
        EXPECT_EQ(rowsTaken(readShotFile(folder.file("Halpha_7.h5")).spectra), 0u);
        const auto sts = readShotFile(folder.file("STS_7.h5")).spectra;
        const std::uint64_t taken = rowsTaken(sts);
        EXPECT_GT(taken, 0u);
        EXPECT_LT(taken, 3000u);
        EXPECT_TRUE(holdsRampRows(sts, 1, taken));
    }
}

TEST_P(AbortedShot, BeforeArmingEndsWithoutAnyFile) {
    // Two seconds of integration: five of them are the settle wait before arming.
    ShotFolder folder;
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"}]})");
    folder.writeConfiguration(R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha",
                                   "IntegrationTime_us": 2000000}])");

    const Shot shot = run(folder, {"-a", "-i", "config.json"},
                          {{R"("device":"Halpha","msg":"HW configuration")", SIGINT}});

    EXPECT_EQ(shot.exitCode, 1);
    ASSERT_FALSE(shot.statuses.empty());
    EXPECT_EQ(shot.statuses.back(), (Status{100, "Aborted", ""}));
    EXPECT_THAT(statusesWithCode(shot, 2), IsEmpty());
    EXPECT_THAT(folder.files(), ElementsAre("bench.json", "config.json"));
}

INSTANTIATE_TEST_SUITE_P(Backends, AbortedShot, ::testing::Values(false, true),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace quillfen::shots
