// What a shot file says about itself besides the burst, read by h5py (Debian's, as an analysis
// reads it): which unit, which shot and when, the trigger, the program, the saturation, the
// units of the axes, and for a burst that ended part-way how many rows were measured.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "ShotFileReader.h"
#include "ShotRun.h"
#include "support/Subprocess.h"

namespace quillfen::shots {
namespace {

// Every attribute of the root group and the axes' units as h5py gives them: [type, value].
nlohmann::json describedBy(const std::string& path) {
    const auto run = testing::runProgram("/usr/bin/python3",
                                         {"-c", R"(
import json, sys, h5py, numpy
def plain(value):
    if isinstance(value, bytes): return ["bytes", list(value)]
    if isinstance(value, str): return ["str", value]
    return [numpy.asarray(value).dtype.str, value.item()]
with h5py.File(sys.argv[1], "r") as f:
    out = {name: plain(f.attrs[name]) for name in f.attrs}
    out["Wavelengths.units"] = plain(f["Wavelengths"].attrs["units"])
    out["TimeDifferences.units"] = plain(f["TimeDifferences"].attrs["units"])
    out["Spectra attributes"] = list(f["Spectra"].attrs)
print(json.dumps(out))
)",
                                          path},
                                         ".");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

class ShotDescription : public ::testing::TestWithParam<bool> {};

TEST_P(ShotDescription, NamesTheUnitTheShotItsStartTheTriggerAndTheProgram) {
    ShotFolder folder;
    // The emulated bus cannot announce an unplugged unit without a line of its own on standard
    // error (umockdev's uevent sender looks for the unit in the real /sys): there the second
    // unit stays, and only the simulator's burst ends part-way.
    const std::string nirFaults = GetParam() ? "{}" : R"({"disconnect_after_spectra": 3})";
    folder.writeBench(R"({"timing": "fast", "trigger": {"after_armed_ms": 20}, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"},
        {"model": "QE-PRO", "serial": "QEP01234", "pattern": "ramp", "faults": )" +
                      nirFaults + "}]}");
    folder.writeConfiguration(R"([
        {"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha", "Spectra": 4,
         "IntegrationTime_us": 10000, "TriggerType": "Hardware", "DataFilePath": "h.h5"},
        {"SerialNumber": "QEP01234", "SpectrometerName": "NIR", "Spectra": 5,
         "IntegrationTime_us": 10000, "TriggerType": "Hardware", "DataFilePath": "n.h5"}])");
    const auto before = std::chrono::system_clock::now();

    const Shot shot = runOn(folder, {"-a", "-i", "config.json", "-s", "4242"}, GetParam());

    EXPECT_EQ(shot.exitCode, 0);
    const std::string program = GetParam() ? "quillfen " : "quillfen-sim ";
    const auto halpha = describedBy(folder.file("h.h5"));
    EXPECT_EQ(halpha["Model"], nlohmann::json::parse(R"(["str", "HR2000PLUS"])"));
    EXPECT_EQ(halpha["SerialNumber"], nlohmann::json::parse(R"(["str", "HR+C1834"])"));
    EXPECT_EQ(halpha["Alias"], nlohmann::json::parse(R"(["str", "Halpha"])"));
    EXPECT_EQ(halpha["ShotNumber"], nlohmann::json::parse(R"(["<u8", 4242])"));
    EXPECT_EQ(halpha["TriggerType"], nlohmann::json::parse(R"(["str", "Hardware"])"));
    EXPECT_EQ(halpha["MaximumIntensity"], nlohmann::json::parse(R"(["<i4", 16383])"));
    EXPECT_TRUE(halpha["Software"][1].get<std::string>().starts_with(program)) << halpha;
    EXPECT_EQ(halpha["Wavelengths.units"], nlohmann::json::parse(R"(["str", "nm"])"));
    EXPECT_EQ(halpha["TimeDifferences.units"], nlohmann::json::parse(R"(["str", "s"])"));
    EXPECT_FALSE(halpha.contains("SpectraTaken"));
    // The spectra keep their own attributes and get no other (h5py lists them by name).
    EXPECT_EQ(halpha["Spectra attributes"],
              nlohmann::json::parse(R"(["IntegrationTime_us", "NonLinearityCalibration",
                  "PCBTemperature", "RelativeDelayTime", "SamplingFrequency",
                  "StrayLightConstant"])"));
    // The first spectrum's time on the wall clock: after the program started, within the run.
    const std::string start = halpha["AcquisitionStart"][1];
    std::tm utc{};
    ASSERT_NE(strptime(start.c_str(), "%Y-%m-%dT%H:%M:%S", &utc), nullptr) << start;
    EXPECT_THAT(start, ::testing::MatchesRegex("....-..-..T..:..:..\\.[0-9]{6}Z"));
    const auto startSeconds = std::chrono::system_clock::from_time_t(timegm(&utc));
    EXPECT_GE(startSeconds, std::chrono::floor<std::chrono::seconds>(before));
    EXPECT_LE(startSeconds, std::chrono::system_clock::now());

    const auto nir = describedBy(folder.file("n.h5"));
    EXPECT_EQ(nir["Model"], nlohmann::json::parse(R"(["str", "QE-PRO"])"));
    EXPECT_EQ(readShotFile(folder.file("n.h5")).spectra.shape.at(0), 5u);
    if (GetParam()) {
        EXPECT_FALSE(nir.contains("SpectraTaken"));
    } else {
        // Unplugged after its setup spectrum and two frames: two measured rows of five.
        EXPECT_EQ(nir["SpectraTaken"], nlohmann::json::parse(R"(["<u8", 2])"));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ShotDescription, ::testing::Bool(),
                         [](const auto& info) { return backendName(info.param); });

// The command line's override takes a hardware-triggered unit's burst in the software mode; the
// file says the mode the burst was taken in, not the configured one.
class TriggerOverrideDescription : public ::testing::TestWithParam<bool> {};

TEST_P(TriggerOverrideDescription, TheTriggerTypeIsTheModeOfTheBurstUnderTheOverride) {
    ShotFolder folder;
    // A hardware trigger that never comes: only the override lets the burst start.
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834"}]})");
    folder.writeConfiguration(R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha",
        "Spectra": 2, "TriggerType": "Hardware", "DataFilePath": "h.h5"}])");

    const Shot shot = runOn(folder, {"-a", "-t", "sw", "-i", "config.json"}, GetParam());

    EXPECT_EQ(shot.exitCode, 0);
    EXPECT_EQ(describedBy(folder.file("h.h5"))["TriggerType"],
              nlohmann::json::parse(R"(["str", "Software"])"));
}

INSTANTIATE_TEST_SUITE_P(Backends, TriggerOverrideDescription, ::testing::Bool(),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace quillfen::shots
