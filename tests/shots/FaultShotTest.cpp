// Faults during the acquisition cost only the unit or the file concerned: the shot goes on, the
// other unit is saved, and the run still ends normally.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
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

// One case of the failed-burst shot: the faults given to the middle unit HR+C0732, called VIS; how
// many burst rows its file must still hold; and whether it is gone by the time its temperature is
// read.
struct BurstFault {
    std::string name;
    std::string faults;  // of the second unit
    // Rows of VIS's five that hold real frames. The intervals past this count must be zero, and
    // only these rows enter the average the test recomputes.
    std::uint64_t keptRows;
    bool temperatureLost;  // the unit is gone when its temperature is read

    // Gives the case's name in test output instead of a dump of the struct's bytes.
    friend void PrintTo(const BurstFault& param, std::ostream* out) { *out << param.name; }
};

// The parameter is the BurstFault case.
class FailedBurst : public ::testing::TestWithParam<BurstFault> {};

// Three HR2000+ units, each set to take five spectra on a hardware trigger. Only the middle one,
// VIS, carries faults, so the two around it show that their bursts, files and statistics are
// untouched.
TEST_P(FailedBurst, KeepsTheFramesTakenAndStillWritesTheFileAndStatistics) {
    const BurstFault& fault = GetParam();
    ShotFolder folder;
    // Two units complete their bursts around the one that fails.
    folder.writeBench(R"({"timing": "fast", "trigger": {"after_armed_ms": 50}, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"},
        {"model": "HR2000+", "serial": "HR+C0732", "pattern": "ramp", "faults": )" +
                      fault.faults + R"(},
        {"model": "HR2000+", "serial": "HR+C2222", "pattern": "ramp"}]})");
    // No DataFilePath and no -s option are given, so each file is read below as its alias followed
    // by _0.h5.
    folder.writeConfiguration(R"([
        {"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha", "Spectra": 5,
         "TriggerType": "Hardware"},
        {"SerialNumber": "HR+C0732", "SpectrometerName": "VIS", "Spectra": 5,
         "TriggerType": "Hardware"},
        {"SerialNumber": "HR+C2222", "SpectrometerName": "UV", "Spectra": 5,
         "TriggerType": "Hardware"}])");

    // No shot number is passed, which is why every file name in this test ends in _0.
    const Shot shot = runShot(folder, {"-a", "-i", "config.json"});

    EXPECT_EQ(shot.exitCode, 0);
    // The unit is named by its alias, VIS, and not by its serial. The same text must appear on
    // standard output and as an error status (code 100) tied to VIS.
    const std::string burstFailure = "Collect spectra failed for VIS, 6: Data transfer error";
    const std::string temperatureFailure = "Get temperature failed for VIS, 6: Data transfer error";
    EXPECT_THAT(shot.outLines, Contains(burstFailure));
    EXPECT_THAT(shot.statuses, Contains(Status{100, burstFailure, "VIS"}));
    // When the unit is unplugged, reading its temperature fails after the burst. That failure
    // comes before VIS's statistic block, and the printed temperature falls back to -273.15.
    if (fault.temperatureLost) {
        EXPECT_TRUE(containsInOrder(
            shot.outLines,
            {temperatureFailure, "Acquisition statistic for spectrometer HR+C0732 (VIS)",
             " Temperature: -273.15" + DEGREES_CELSIUS}));
        EXPECT_THAT(shot.statuses, Contains(Status{100, temperatureFailure, "VIS"}));
    } else {
        // When the unit stays connected, the printed temperature is the sensor word times the
        // scale: 6400 * 0.003906 = 24.9984, the same value the file attribute is compared with
        // further down.
        EXPECT_TRUE(
            containsInOrder(shot.outLines, {"Acquisition statistic for spectrometer HR+C0732 (VIS)",
                                            " Temperature: 24.9984" + DEGREES_CELSIUS}));
        // Only a lost unit gives a temperature failure, so a frame out of sync must not produce
        // one.
        EXPECT_THAT(shot.outLines, Not(Contains(temperatureFailure)));
    }
    // The failed unit may finish, and so be saved, before the others.
    EXPECT_TRUE(savedOncePerUnitAfterItsOwnLines(shot, {"Halpha", "VIS", "UV"}));
    // The assertion stops the test before back() could be called on an empty vector.
    ASSERT_FALSE(shot.statuses.empty());
    // Even with a failed unit, the last status is still Finished with no alias.
    EXPECT_EQ(shot.statuses.back(), (Status{5, "Finished", ""}));
    // Only the failed unit has errors.
    for (const Status& error : statusesWithCode(shot, 100)) EXPECT_EQ(std::get<2>(error), "VIS");

    // The two complete files must each hold five ramp rows, matching the configured Spectra, and
    // every interval must be positive because every frame arrived.
    for (const char* complete : {"Halpha_0.h5", "UV_0.h5"}) {
        SCOPED_TRACE(complete);
        const ShotFileContents file = readShotFile(folder.file(complete));
        EXPECT_TRUE(holdsRampRows(file.spectra, 1, 5));
        for (const double interval : file.timeDifferences.values) EXPECT_GT(interval, 0.0);
    }
    // For the complete units, the second line after the statistic header must be an average time
    // in milliseconds, read as a number, so it is never n/a.
    for (const char* unit : {"HR+C1834 (Halpha)", "HR+C2222 (UV)"}) {
        const auto statistic =
            std::find(shot.outLines.begin(), shot.outLines.end(),
                      std::string("Acquisition statistic for spectrometer ") + unit);
        // If find returns end, the distance is 0 and this assertion stops the test before
        // statistic + 2 is dereferenced.
        ASSERT_GE(std::distance(statistic, shot.outLines.end()), 3) << unit;
        EXPECT_TRUE(
            measuredNumber(*(statistic + 2), Measured{" Average time: ", 0.0, 1e300, " ms"}))
            << *(statistic + 2);
    }
    // The failed unit's file is still written and is read like the others.
    const ShotFileContents vis = readShotFile(folder.file("VIS_0.h5"));
    EXPECT_TRUE(holdsRampRows(vis.spectra, 1, fault.keptRows));
    const auto& intervals = vis.timeDifferences.values;
    // There is always one interval per configured spectrum, five here, even when fewer frames
    // came.
    ASSERT_EQ(intervals.size(), 5u);
    // For the unplugged case keptRows is 2: intervals 0 and 1 are positive, and intervals 2, 3 and
    // 4 stay zero.
    for (std::uint64_t k = 0; k < 5; ++k) {
        if (k < fault.keptRows)
            EXPECT_GT(intervals[k], 0.0) << "interval " << k;
        else
            EXPECT_EQ(intervals[k], 0.0) << "interval " << k;
    }
    // The attribute is present even when the temperature could not be read.
    ASSERT_TRUE(vis.spectraAttributes.contains("PCBTemperature"));
    // The attribute holds -273.15 when the unit was lost, and 24.9984 otherwise.
    EXPECT_THAT(vis.spectraAttributes.at("PCBTemperature").values,
                ElementsAre(fault.temperatureLost ? -273.15 : 6400 * 0.003906));

    // The average counts only the intervals between frames really taken (the first one holds
    // the wait for the trigger), not the zeros of the frames that never came.
    double sum = 0.0;
    // The loop starts at k = 1, so the wait for the trigger in interval 0 is left out. With
    // keptRows 2 only intervals[1] is summed; with 5, intervals 1 through 4 are.
    for (std::uint64_t k = 1; k < fault.keptRows; ++k) sum += intervals[k];
    // The intervals are in seconds and the printed average is in milliseconds, hence the * 1000.
    // Both cases keep at least two rows, so the divisor is at least 1.
    const double average = sum / static_cast<double>(fault.keptRows - 1) * 1000;
    const auto statistic = std::find(shot.outLines.begin(), shot.outLines.end(),
                                     "Acquisition statistic for spectrometer HR+C0732 (VIS)");
    ASSERT_GE(std::distance(statistic, shot.outLines.end()), 3);
    const auto printed =
        measuredNumber(*(statistic + 2), Measured{" Average time: ", 0.0, 1e300, " ms"});
    ASSERT_TRUE(printed.has_value()) << *(statistic + 2);
    // The tolerance is relative, one part in 100000 of the average, which allows for rounding in
    // the printed number.
    EXPECT_NEAR(*printed, average, average * 1e-5);
}

// The trailing lambda names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Shots, FailedBurst,
    ::testing::Values(
        // Spectrum 0 is the setup's test spectrum: burst frames 0 and 1 arrive, then the unit goes.
        BurstFault{"UnitUnpluggedAfterTwoFrames", R"({"disconnect_after_spectra": 3})", 2, true},
        // Burst frame 1 ends without its sync byte: every frame still arrived.
        BurstFault{"FrameOutOfSync", R"({"bad_sync_at_spectrum": 2})", 5, false}),
    [](const auto& info) { return info.param.name; });

// With Spectra 0 and no trigger, the acquisition thread ends without a frame. The Running status
// must not appear, yet the collecting line, the statistic block and one save still happen.
TEST(ShortBurst, AUnitThatTakesNoSpectrumIsNotAnnouncedAsRunning) {
    // Its thread ends at once, without a spectrum: nothing is running.
    ShotFolder folder;
    // A null trigger means no hardware trigger is scheduled on the bench.
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"}]})");
    folder.writeConfiguration(
        R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha", "Spectra": 0}])");

    const Shot shot = runShot(folder, {"-a", "-i", "config.json"});

    EXPECT_EQ(shot.exitCode, 0);
    // Status 3 with an empty alias is the shot-wide Running announcement.
    EXPECT_THAT(shot.statuses, Not(Contains(Status{3, "Running", ""})));
    EXPECT_TRUE(containsInOrder(
        shot.outLines,
        {"Collecting spectra", "Acquisition statistic for spectrometer HR+C1834 (Halpha)"}));
    EXPECT_TRUE(savedOncePerUnitAfterItsOwnLines(shot, {"Halpha"}));
}

// With disconnect_after_spectra 2 and Spectra 3, only the setup's test spectrum and burst frame 0
// arrive. The single interval is the wait before the first frame.
TEST(ShortBurst, AnAverageOverNoIntervalIsNotAvailable) {
    // The setup's test spectrum and one burst frame arrive, then the unit is gone: the one
    // interval is the wait for the first frame, and no interval lies between two frames.
    ShotFolder folder;
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp",
         "faults": {"disconnect_after_spectra": 2}}]})");
    folder.writeConfiguration(
        R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha", "Spectra": 3}])");

    const Shot shot = runShot(folder, {"-a", "-i", "config.json"});

    EXPECT_EQ(shot.exitCode, 0);
    // One frame did arrive, so this time the shot is announced as running.
    EXPECT_THAT(shot.statuses, Contains(Status{3, "Running", ""}));
    // The average over zero intervals between frames is printed as n/a, after the failure and
    // after the statistic header.
    EXPECT_TRUE(containsInOrder(
        shot.outLines,
        {"Collect spectra failed for Halpha, 6: Data transfer error",
         "Acquisition statistic for spectrometer HR+C1834 (Halpha)", " Average time: n/a"}));
    // The saved file holds just the one burst frame that came.
    EXPECT_TRUE(holdsRampRows(readShotFile(folder.file("Halpha_0.h5")).spectra, 1, 1));
}

// The environment that preloads the library making the main thread's `failing`th thread start
// fail (0: none) in the shot's program, and has it count the starts into `countFile`. The
// sanitizers' runtime would refuse a library preloaded ahead of it.
std::map<std::string, std::string> threadStartFailure(bool throughLibusb,
                                                      const std::string& countFile, int failing) {
    // getenv returns null when the variable is unset, so the existing options are appended to only
    // when present. verify_asan_link_order=0 lets the sanitizer runtime accept the preloaded
    // library.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The library is told which program to act in, where to write its count and which start to
    // fail. The value 0 fails none.
    return {{"LD_PRELOAD", build_paths::threadStartFailure},
            {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"},
            {"QUILLFEN_THREAD_START_PROGRAM", throughLibusb ? "quillfen" : "quillfen-sim"},
            {"QUILLFEN_THREAD_START_COUNT", countFile},
            {"QUILLFEN_FAIL_THREAD_START", std::to_string(failing)}};
}

// The parameter chooses the backend: false runs quillfen-sim, true runs the program that goes
// through libusb.
class ThreadStartFailure : public ::testing::TestWithParam<bool> {};

// Three units with four spectra each and no trigger; one unit's acquisition thread is made to fail
// as it starts.
TEST_P(ThreadStartFailure, TheUnitWhoseThreadCannotStartIsReportedAndSavedAndTheOthersGoOn) {
    const bool throughLibusb = GetParam();
    ShotFolder folder;
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"},
        {"model": "HR2000+", "serial": "HR+C0732", "pattern": "ramp"},
        {"model": "HR2000+", "serial": "HR+C2222", "pattern": "ramp"}]})");
    folder.writeConfiguration(R"([
        {"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha", "Spectra": 4},
        {"SerialNumber": "HR+C0732", "SpectrometerName": "VIS", "Spectra": 4},
        {"SerialNumber": "HR+C2222", "SpectrometerName": "UV", "Spectra": 4}])");
    // The count file lives in the shot folder, so each test instance has its own.
    const std::string countFile = folder.file("thread-starts");
    // Reads the number of thread starts that the preloaded library wrote for the last run.
    const auto starts = [&] {
        std::ifstream in(countFile);
        int count = -1;
        in >> count;
        return count;
    };

    // A first shot counts the threads the main thread starts: the acquisition threads, one a
    // unit in the configuration's order, are the last three.
    const Shot counted = runOn(folder, {"-a", "-i", "config.json"}, throughLibusb, {},
                               threadStartFailure(throughLibusb, countFile, 0));
    ASSERT_EQ(counted.exitCode, 0) << counted.out;
    // Three is the least count possible, because the last three starts are the acquisition
    // threads.
    const int total = starts();
    ASSERT_GE(total, 3);
    EXPECT_THAT(statusesWithCode(counted, 100), IsEmpty());

    // The second shot: VIS's thread cannot start.
    const Shot shot = runOn(folder, {"-a", "-i", "config.json", "-s", "1"}, throughLibusb, {},
                            threadStartFailure(throughLibusb, countFile, total - 1));
    // Starts are numbered from 1 and the last three follow the configuration's order. With a total
    // of 7, starts 5, 6 and 7 are Halpha, VIS and UV, so failing start total - 1 hits VIS. The
    // failed start is still counted, which keeps the count at total.
    EXPECT_EQ(starts(), total);
    EXPECT_EQ(shot.exitCode, 0);
    const std::string failure =
        "Collect spectra failed for VIS: the acquisition thread could "
        "not start (Resource temporarily unavailable)";
    EXPECT_THAT(shot.outLines, Contains(failure));
    // VIS's failure is the only error of the run.
    EXPECT_THAT(statusesWithCode(shot, 100), ElementsAre(Status{100, failure, "VIS"}));
    // A unit whose thread never started is never armed, while the unit configured after it still
    // is.
    EXPECT_THAT(shot.statuses, Not(Contains(Status{2, "Armed", "VIS"})));
    EXPECT_THAT(shot.statuses, Contains(Status{2, "Armed", "UV"}));
    EXPECT_THAT(shot.statuses, Contains(Status{3, "Running", ""}));
    ASSERT_FALSE(shot.statuses.empty());
    // The run still ends with Finished after the thread failure.
    EXPECT_EQ(shot.statuses.back(), (Status{5, "Finished", ""}));
    EXPECT_TRUE(savedOncePerUnitAfterItsOwnLines(shot, {"Halpha", "VIS", "UV"}));
    // The other two units keep their full four rows.
    for (const char* complete : {"Halpha_1.h5", "UV_1.h5"}) {
        SCOPED_TRACE(complete);
        EXPECT_TRUE(holdsRampRows(readShotFile(folder.file(complete)).spectra, 1, 4));
    }
    // VIS's file is still saved, with no rows and four zero intervals.
    const ShotFileContents vis = readShotFile(folder.file("VIS_1.h5"));
    EXPECT_TRUE(holdsRampRows(vis.spectra, 1, 0));
    EXPECT_EQ(vis.timeDifferences.values, std::vector<double>(4, 0.0));
}

INSTANTIATE_TEST_SUITE_P(Backends, ThreadStartFailure, ::testing::Values(false, true),
                         [](const auto& info) { return backendName(info.param); });

// Two HR2000+ units with no trigger, shared by the file tests that follow.
const std::string TWO_UNIT_BENCH = R"({"timing": "fast", "trigger": null, "devices": [
    {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"},
    {"model": "HR2000+", "serial": "HR+C0732", "pattern": "ramp"}]})";

// Halpha's data file cannot be created because a folder already has its name. The file is saved as
// a rescue copy in the working folder, and exit code 1 comes only after both statistics and the
// output configuration are written.
TEST(FailedFile, AFileThatCannotBeSavedIsRescuedAndFailsTheRunOnceEverythingElseIsDone) {
    ShotFolder folder;
    folder.writeBench(TWO_UNIT_BENCH);
    // VIS has no DataFilePath, so its file goes to the working folder as VIS_9.h5.
    folder.writeConfiguration(R"([
        {"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha",
         "DataFilePath": "shots/Halpha_{shot}.h5"},
        {"SerialNumber": "HR+C0732", "SpectrometerName": "VIS"}])");
    // The folder is usable, but a folder already has the file's name.
    folder.makeFolder("shots/Halpha_9.h5");

    const Shot shot = runShot(folder, {"-a", "-i", "config.json", "-s", "9", "-o", "out.json"});

    // A lost file turns the exit code to 1 even though both units finished.
    EXPECT_EQ(shot.exitCode, 1);
    EXPECT_TRUE(containsInOrder(
        shot.outLines,
        {"Collecting spectra",
         "Shot file of spectrometer Halpha not saved to shots/Halpha_9.h5: Is a directory",
         "Rescue copy of spectrometer Halpha saved to Halpha_9.h5",
         "Acquisition statistic for spectrometer HR+C1834 (Halpha)",
         "Acquisition statistic for spectrometer HR+C0732 (VIS)",
         "Saving output configuration JSON to out.json"}));
    // The single error joins the reason the save failed with where the rescue copy went, and is
    // tied to Halpha.
    EXPECT_THAT(statusesWithCode(shot, 100),
                ElementsAre(Status{100,
                                   "Shot file not saved to shots/Halpha_9.h5: Is a directory; "
                                   "rescue copy saved to Halpha_9.h5",
                                   "Halpha"}));
    // Only VIS gets a File saved status; a rescue copy does not count as a save.
    EXPECT_THAT(statusesWithCode(shot, 7), ElementsAre(Status{7, "File saved", "VIS"}));
    ASSERT_FALSE(shot.statuses.empty());
    EXPECT_EQ(shot.statuses.back(), (Status{5, "Finished", ""}));
    // With no Spectra configured, each file holds two ramp rows.
    EXPECT_TRUE(holdsRampRows(readShotFile(folder.file("Halpha_9.h5")).spectra, 1, 2));
    EXPECT_TRUE(holdsRampRows(readShotFile(folder.file("VIS_9.h5")).spectra, 1, 2));
    EXPECT_TRUE(folder.exists("out.json"));
}

// A small file system of its own under the shot folder, where the test may mount one.
class SmallFileSystem {
  public:
    // Mounts a tmpfs of the given size over the path. mount returns 0 on success, and usually
    // needs privileges the test may not have, so success is recorded instead of asserted.
    SmallFileSystem(const std::string& path, const std::string& size) : path(path) {
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    // Unmounts only what this object mounted.
    ~SmallFileSystem() {
        if (mounted) umount(path.c_str());
    }
    // Copies are deleted, so one mount is unmounted exactly once.
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted = false;

  private:
    std::string path;
};

// Both units write into one small file system with room for only one file. Whichever saves first
// keeps its file; the other loses it to a full disk and gets a rescue copy in the working folder.
TEST(FailedFile, AFullDiskCostsOneFileItsRescueCopyTellsWhereItWentAndLeavesNothingBroken) {
    ShotFolder folder;
    folder.writeBench(TWO_UNIT_BENCH);
    folder.writeConfiguration(R"([
        {"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha", "Spectra": 5,
         "DataFilePath": "full/Halpha_{shot}.h5"},
        {"SerialNumber": "HR+C0732", "SpectrometerName": "VIS", "Spectra": 5,
         "DataFilePath": "full/VIS_{shot}.h5"}])");
    folder.makeFolder("full");
    // Room for one file of five 2048-pixel spectra (about 40 kB), not for two.
    const SmallFileSystem disk(folder.file("full"), "64k");
    // Without a mount the test cannot run, so it is skipped rather than failed.
    if (!disk.mounted) GTEST_SKIP() << "this machine does not let the test mount a file system";

    const Shot shot = runShot(folder, {"-a", "-i", "config.json", "-s", "4"});

    EXPECT_EQ(shot.exitCode, 1);
    // Exactly one File saved status must exist; which unit it belongs to decides which unit is
    // kept and which is lost.
    const auto saved = statusesWithCode(shot, 7);
    ASSERT_EQ(saved.size(), 1u);
    const std::string kept = std::get<2>(saved[0]);
    // The lost unit is whichever of the two was not saved.
    const std::string lost = kept == "Halpha" ? "VIS" : "Halpha";
    EXPECT_THAT(statusesWithCode(shot, 100),
                ElementsAre(Status{100,
                                   "Shot file not saved to full/" + lost +
                                       "_4.h5: No space left on device; rescue copy saved to " +
                                       lost + "_4.h5",
                                   lost}));
    EXPECT_EQ(shot.statuses.back(), (Status{5, "Finished", ""}));
    // The full folder holds only the kept file, so no partial file from the lost unit remains
    // there.
    EXPECT_THAT(folder.files("full"), ElementsAre(kept + "_4.h5"));
    EXPECT_TRUE(holdsRampRows(readShotFile(folder.file("full/" + kept + "_4.h5")).spectra, 1, 5));
    // The rescue copy of the lost unit holds all five rows.
    EXPECT_TRUE(holdsRampRows(readShotFile(folder.file(lost + "_4.h5")).spectra, 1, 5));
    // Nothing but status lines on standard error, not even from the file library.
    EXPECT_THAT(shot.dumpLines, IsEmpty());
}

// A data file that could not be written after the burst is found during setup, before any
// unit is armed.
struct UnusableDataFile {
    std::string name;
    std::string configuration;
    // These folders are created before the run, so a case can make a path exist or leave it
    // missing.
    std::vector<std::string> folders;  // made before the run
    // The failure text expected on standard output, also carried by the last status.
    std::string failure;
    // The alias that the final error status is tied to.
    std::string device;
    friend void PrintTo(const UnusableDataFile& param, std::ostream* out) { *out << param.name; }
};

class DataFileRefusedInSetup : public ::testing::TestWithParam<UnusableDataFile> {};

// A bad data file ends the run with exit code 1 and the error as the last status. No status of
// phases 2, 3, 4, 5 or 7 may appear, and no file besides the bench and the configuration may be
// created.
TEST_P(DataFileRefusedInSetup, BeforeAnythingIsArmed) {
    const UnusableDataFile& c = GetParam();
    ShotFolder folder;
    folder.writeBench(TWO_UNIT_BENCH);
    folder.writeConfiguration(c.configuration);
    for (const auto& name : c.folders) folder.makeFolder(name);

    const Shot shot = runShot(folder, {"-a", "-i", "config.json", "-s", "9"});

    EXPECT_EQ(shot.exitCode, 1);
    EXPECT_THAT(shot.outLines, Contains(c.failure));
    ASSERT_FALSE(shot.statuses.empty());
    EXPECT_EQ(shot.statuses.back(), (Status{100, c.failure, c.device}));
    // Among these codes, 2 is Armed, 3 Running, 5 Finished and 7 File saved, as other tests in
    // this file show.
    for (int phase : {2, 3, 4, 5, 7}) EXPECT_THAT(statusesWithCode(shot, phase), IsEmpty());
    EXPECT_THAT(folder.files(), ElementsAre("bench.json", "config.json"));
}

// Each case names the unit that owns the faulty path, and the last case shows that a later entry
// is blamed for a clash.
INSTANTIATE_TEST_SUITE_P(
    Shots, DataFileRefusedInSetup,
    ::testing::Values(
        UnusableDataFile{"MissingFolder",
                         R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha",
                              "DataFilePath": "missing/Halpha_{shot}.h5"},
                             {"SerialNumber": "HR+C0732", "SpectrometerName": "VIS"}])",
                         {},
                         "Data folder not usable, missing: No such file or directory",
                         "Halpha"},
        // Either slash separates folders: both entries name one file.
        UnusableDataFile{"OneFileForTwoUnits",
                         R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha",
                              "DataFilePath": "shots/same_{shot}.h5"},
                             {"SerialNumber": "HR+C0732", "SpectrometerName": "VIS",
                              "DataFilePath": "shots\\same_{shot}.h5"}])",
                         {"shots"},
                         "Data file used twice, shots/same_9.h5: Halpha and VIS",
                         "VIS"},
        UnusableDataFile{
            "NameTooLong",
            R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha",
                              "DataFilePath": ")" +
                std::string(300, 'n') + R"(_{shot}.h5"},
                             {"SerialNumber": "HR+C0732", "SpectrometerName": "VIS"}])",
            {},
            "Data file not usable, " + std::string(300, 'n') + "_9.h5: File name too long",
            "Halpha"},
        // An alias is kept inside the working folder as a serial is.
        UnusableDataFile{"AliasesThatBecomeOneName",
                         R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "../A"},
                             {"SerialNumber": "HR+C0732", "SpectrometerName": ".._A"}])",
                         {},
                         "Data file used twice, .._A_9.h5: ../A and .._A",
                         ".._A"}),
    [](const auto& info) { return info.param.name; });

// A second shot with the same number renames each existing file with the suffix .~1~ and warns
// about it with status 101. The new run's three spectra then take the plain file name.
TEST(RepeatedShot, KeepsTheEarlierFileAsANumberedBackup) {
    ShotFolder folder;
    folder.writeBench(TWO_UNIT_BENCH);
    folder.writeConfiguration(R"([
        {"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha"},
        {"SerialNumber": "HR+C0732", "SpectrometerName": "VIS"}])");

    ASSERT_EQ(runShot(folder, {"-a", "-i", "config.json", "-s", "9"}).exitCode, 0);
    folder.writeConfiguration(R"([
        {"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha", "Spectra": 3},
        {"SerialNumber": "HR+C0732", "SpectrometerName": "VIS", "Spectra": 3}])");
    const Shot again = runShot(folder, {"-a", "-i", "config.json", "-s", "9"});

    EXPECT_EQ(again.exitCode, 0);
    // The units finish in either order, so their warnings may come in any order.
    EXPECT_THAT(statusesWithCode(again, 101),
                UnorderedElementsAre(
                    Status{101, "Existing file Halpha_9.h5 kept as Halpha_9.h5.~1~", "Halpha"},
                    Status{101, "Existing file VIS_9.h5 kept as VIS_9.h5.~1~", "VIS"}));
    EXPECT_THAT(
        again.outLines,
        Contains("Existing file Halpha_9.h5 of spectrometer Halpha kept as Halpha_9.h5.~1~"));
    EXPECT_TRUE(savedOncePerUnitAfterItsOwnLines(again, {"Halpha", "VIS"}));
    // Besides the bench and the configuration, the folder holds exactly each file and its single
    // backup.
    EXPECT_THAT(folder.files(), ElementsAre("Halpha_9.h5", "Halpha_9.h5.~1~", "VIS_9.h5",
                                            "VIS_9.h5.~1~", "bench.json", "config.json"));
    // The first run's two spectra are the backup, the second run's three the file.
    const auto earlier = readShotFile(folder.file("Halpha_9.h5.~1~")).spectra;
    const auto later = readShotFile(folder.file("Halpha_9.h5")).spectra;
    // The backup keeps the first run's default two rows, and the new file the three now
    // configured.
    EXPECT_EQ(earlier.shape.at(0), 2u);
    EXPECT_TRUE(holdsRampRows(earlier, 1, 2));
    EXPECT_EQ(later.shape.at(0), 3u);
    EXPECT_TRUE(holdsRampRows(later, 1, 3));
}

}  // namespace
}  // namespace quillfen::shots
