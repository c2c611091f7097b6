// The bench file: every key, its defaults, the demo bench and the reasons a bench is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "sim/BenchConfig.h"
#include "support/BuildPaths.h"

namespace spectro::sim {
namespace {

// Every bench and device key is given at once and read back into its field. eeprom keys are slot
// numbers written as texts and become ints in a map. fail_opcodes become a set of bytes.
TEST(SimBenchConfig, ReadsEveryKey) {
    const BenchConfig bench = parseBench(R"({
        "timing": "fast",
        "trigger": {"after_armed_ms": 120},
        "devices": [{
            "model": "Maya2000Pro", "serial": "MAY01234", "pattern": "ramp",
            "trigger_offset_us": 1500, "pcb_temperature_c": 31.5, "fpga_version": 4096,
            "high_speed": false, "eeprom": {"5": "1.5", "14": "3"},
            "faults": {"disconnect_after_spectra": 5, "bad_sync_at_spectrum": 3, "fail_opcodes": [108, 254],
                       "no_access": true}
        }]})");
    EXPECT_EQ(bench.timing, Timing::Fast);
    EXPECT_EQ(bench.triggerAfterArmed, std::chrono::milliseconds(120));
    ASSERT_EQ(bench.units.size(), 1u);
    const UnitConfig& unit = bench.units[0];
    // A model of the single-byte command family fills legacyModel; framed models fill fbpModel
    // instead, as tested below.
    EXPECT_EQ(unit.legacyModel->name, "Maya2000Pro");
    EXPECT_EQ(unit.serial, "MAY01234");
    EXPECT_EQ(unit.pattern, SpectrumPattern::Ramp);
    EXPECT_EQ(unit.triggerOffset, std::chrono::microseconds(1500));
    EXPECT_DOUBLE_EQ(unit.pcbTemperatureC, 31.5);
    EXPECT_EQ(unit.fpgaVersion, 4096);
    EXPECT_FALSE(unit.highSpeed);
    EXPECT_EQ(unit.eeprom, (std::map<int, std::string>{{5, "1.5"}, {14, "3"}}));
    EXPECT_EQ(unit.faults.disconnectAfterSpectra, 5u);
    EXPECT_EQ(unit.faults.badSyncAtSpectrum, 3u);
    EXPECT_EQ(unit.faults.failOpcodes, (std::set<std::uint8_t>{108, 254}));
    EXPECT_TRUE(unit.faults.noAccess);
}

// Only model and serial are given, so every other field must take its default. The disconnect and
// bad-sync faults stay unset rather than zero.
TEST(SimBenchConfig, OmittedKeysTakeTheirDefaults) {
    const BenchConfig bench =
        parseBench(R"({"devices": [{"model": "HR2000+", "serial": "HR+C1834"}]})");
    EXPECT_EQ(bench.timing, Timing::Realtime);
    EXPECT_EQ(bench.triggerAfterArmed, std::chrono::milliseconds(300));
    const UnitConfig& unit = bench.units.at(0);
    EXPECT_EQ(unit.pattern, SpectrumPattern::Lines);
    EXPECT_EQ(unit.triggerOffset, std::chrono::microseconds(0));
    EXPECT_DOUBLE_EQ(unit.pcbTemperatureC, 25.0);
    EXPECT_EQ(unit.fpgaVersion, 12288);
    EXPECT_TRUE(unit.highSpeed);
    EXPECT_TRUE(unit.eeprom.empty());
    EXPECT_FALSE(unit.faults.disconnectAfterSpectra.has_value());
    EXPECT_FALSE(unit.faults.badSyncAtSpectrum.has_value());
    EXPECT_TRUE(unit.faults.failOpcodes.empty());

    // devices is optional too: an empty object is a valid bench with no units.
    EXPECT_TRUE(parseBench("{}").units.empty());
}

// A null trigger and a null after_armed_ms both mean no trigger at all. An empty trigger object
// keeps the 300 ms default, so an absent key and a null key behave differently.
TEST(SimBenchConfig, ANullOrEmptyTriggerNeverFires) {
    EXPECT_FALSE(parseBench(R"({"trigger": null})").triggerAfterArmed.has_value());
    EXPECT_FALSE(
        parseBench(R"({"trigger": {"after_armed_ms": null}})").triggerAfterArmed.has_value());
    EXPECT_EQ(parseBench(R"({"trigger": {}})").triggerAfterArmed, std::chrono::milliseconds(300));
}

// demoBench is built in code, not read from a file.
TEST(SimBenchConfig, DemoBenchIsTwoHR2000PlusOnARealtimeTrigger) {
    const BenchConfig bench = demoBench();
    EXPECT_EQ(bench.timing, Timing::Realtime);
    EXPECT_EQ(bench.triggerAfterArmed, std::chrono::milliseconds(300));
    ASSERT_EQ(bench.units.size(), 2u);
    EXPECT_EQ(bench.units[0].serial, "HR+C1834");
    EXPECT_EQ(bench.units[1].serial, "HR+C0732");
    for (const UnitConfig& unit : bench.units) {
        EXPECT_EQ(unit.legacyModel->name, "HR2000+");
        EXPECT_EQ(unit.pattern, SpectrumPattern::Lines);
    }
}

TEST(SimBenchConfig, PatternsByName) {
    const BenchConfig bench = parseBench(R"({"devices": [
        {"model": "Jaz", "serial": "A", "pattern": "lines"},
        {"model": "Jaz", "serial": "B", "pattern": "ramp"},
        {"model": "Jaz", "serial": "C", "pattern": "ramp16"}]})");
    ASSERT_EQ(bench.units.size(), 3u);
    EXPECT_EQ(bench.units[0].pattern, SpectrumPattern::Lines);
    EXPECT_EQ(bench.units[1].pattern, SpectrumPattern::Ramp);
    EXPECT_EQ(bench.units[2].pattern, SpectrumPattern::Ramp16);
}

// Message types may be integers or hex texts with a "0x" or "0X" prefix and digits of either case.
// For example, 1114128 is 0x00110010.
TEST(SimBenchConfig, FramedBinaryModelsByNameAndTheMessageTypesTheyRefuse) {
    const BenchConfig bench = parseBench(R"({"devices": [
        {"model": "STS", "serial": "A",
         "faults": {"nack_message_types": [1114128, "0x00000100", "0X00abcdef"]}},
        {"model": "QE-PRO", "serial": "B"}, {"model": "Spark", "serial": "C"},
        {"model": "Ventana", "serial": "D"}, {"model": "Blaze", "serial": "E"}]})");
    ASSERT_EQ(bench.units.size(), 5u);
    const char* names[] = {"STS", "QE-PRO", "Spark", "Ventana", "Blaze"};
    for (std::size_t i = 0; i < 5; ++i) {
        // ASSERT keeps the dereference of fbpModel on the next line from running on a null
        // pointer.
        ASSERT_NE(bench.units[i].fbpModel, nullptr) << names[i];
        EXPECT_EQ(bench.units[i].fbpModel->name, names[i]);
        EXPECT_EQ(bench.units[i].legacyModel, nullptr);
        // modelName() gives the same name for a framed unit as its fbpModel does.
        EXPECT_EQ(bench.units[i].modelName(), names[i]);
    }
    EXPECT_EQ(bench.units[0].faults.nackMessageTypes,
              (std::set<std::uint32_t>{0x00110010, 0x00000100, 0x00ABCDEF}));
    EXPECT_TRUE(bench.units[1].faults.nackMessageTypes.empty());
}

// The framed limit is 4096 bytes. The refusals below show a legacy Jaz limited to 15 bytes.
TEST(SimBenchConfig, FramedSerialNumbersMayBeLongButNotEndless) {
    // A framed unit sends its serial number in a message, so hosts can be tried on long texts.
    const auto withSerial = [](std::size_t length) {
        return R"({"devices": [{"model": "STS", "serial": ")" + std::string(length, 'S') +
               R"("}]})";
    };
    EXPECT_EQ(parseBench(withSerial(4096)).units.at(0).serial.size(), 4096u);
    try {
        // One byte over the limit must throw, and the message names the framed limit.
        parseBench(withSerial(4097));
        ADD_FAILURE() << "a 4097-byte serial number was taken";
    } catch (const BenchError& error) {
        EXPECT_STREQ(error.what(), "devices[0].serial: must be a text of 1 to 4096 bytes");
    }
}

// Each pair of hex digits in serial_hex becomes one byte, and either case is read ("2b" and "FF"
// here). The bytes may include 0xFF and NUL.
TEST(SimBenchConfig, SerialNumbersInHexMayHoldBytesThatAreNotText) {
    const BenchConfig bench =
        parseBench(R"({"devices": [{"model": "HR2000+", "serial_hex": "48522bFF0031"}]})");
    // The literal is split after \x00 so that "1" is not read as a further hex digit of the
    // escape. The explicit length 6 keeps the NUL, which the pointer-only constructor would stop
    // at.
    EXPECT_EQ(bench.units.at(0).serial, std::string("HR+\xFF\x00"
                                                    "1",
                                                    6));
}

// The legacy bench holds every simulated model once, each with its own serial number.
TEST(SimBenchConfig, LegacyBenchHasEveryModelOnceOnAFastRamp16) {
    // The file comes from the source tree's examples folder, not the build folder.
    const BenchConfig bench =
        readBenchFile(std::string(build_paths::sourceDir) + "/examples/bench-legacy.json");
    EXPECT_EQ(bench.timing, Timing::Fast);
    std::set<std::string> models;
    std::set<std::string> serials;
    for (const UnitConfig& unit : bench.units) {
        models.insert(unit.modelName());
        serials.insert(unit.serial);
        EXPECT_EQ(unit.pattern, SpectrumPattern::Ramp16) << unit.serial;
    }
    std::set<std::string> simulated;
    for (const LegacyModel& model : legacyModels()) simulated.insert(model.name);
    // The models must be exactly the set of legacyModels(). With the two size checks below, this
    // proves there is no repeated model and no repeated serial number.
    EXPECT_EQ(models, simulated);
    EXPECT_EQ(models.size(), bench.units.size());
    EXPECT_EQ(serials.size(), bench.units.size());
}

// Every examples/bench-*.json must parse.
TEST(SimBenchConfig, ExampleBenchesAreValid) {
    int found = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(build_paths::sourceDir) + "/examples")) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 is a starts-with test on the name.
        if (name.rfind("bench-", 0) != 0 || entry.path().extension() != ".json") continue;
        ++found;
        EXPECT_NO_THROW(readBenchFile(entry.path().string())) << name;
    }
    // found must be above 0, so the test cannot pass when no file matches or the folder is wrong.
    EXPECT_GT(found, 0);
}

// One bench text and the exact what() message it must be refused with.
struct Refusal {
    const char* json;
    const char* reason;
};

class SimBenchRefusal : public ::testing::TestWithParam<Refusal> {};

// Only BenchError is caught. Any other exception escapes the test body and gtest reports it as
// uncaught.
TEST_P(SimBenchRefusal, GivesTheReason) {
    try {
        parseBench(GetParam().json);
        // FAIL returns from the test, so reaching it means the text was accepted.
        FAIL() << "accepted " << GetParam().json;
    } catch (const BenchError& error) {
        EXPECT_STREQ(error.what(), GetParam().reason);
    }
}

// Messages give the path to the offending key with devices counted from 0. For example, the second
// device's fault reads devices[1].faults.bad_sync_at_spectrum. Limits checked include legacy
// serial numbers of 1 to 15 bytes, with an empty serial_hex hitting the same length message,
// fpga_version up to 65535, HR2000+ eeprom slots 0 to 17 holding up to 15 bytes, and an odd count
// of hex digits such as "414". Keys of the other protocol family are refused with a pointer to the
// right key.
INSTANTIATE_TEST_SUITE_P(
    Reasons, SimBenchRefusal,
    ::testing::Values(
        Refusal{"[]", "the bench must be a JSON object"},
        Refusal{R"({"timing": "slow"})", "timing: must be \"realtime\" or \"fast\""},
        Refusal{R"({"devices": [{"model": "STS", "serial": "A", "faults": {"no_access": 1}}]})",
                "devices[0].faults.no_access: must be true or false"},
        Refusal{R"({"trigger": 5})", "trigger: must be an object or null"},
        Refusal{R"({"trigger": {"after_armed_ms": -1}})",
                "trigger.after_armed_ms: must be a non-negative integer"},
        Refusal{R"({"trigger": {"after_ms": 1}})", "trigger: unknown key \"after_ms\""},
        Refusal{R"({"device": []})", "bench: unknown key \"device\""},
        Refusal{R"({"devices": {}})", "devices: must be an array"},
        Refusal{R"({"devices": [{"serial": "A"}]})", "devices[0]: \"model\" is missing"},
        Refusal{R"({"devices": [{"model": "HR9000", "serial": "A"}]})",
                "devices[0].model: unknown model \"HR9000\""},
        Refusal{R"({"devices": [{"model": "Jaz"}]})", "devices[0]: \"serial\" is missing"},
        Refusal{R"({"devices": [{"model": "Jaz", "serial": "0123456789ABCDEF"}]})",
                "devices[0].serial: must be a text of 1 to 15 bytes"},
        Refusal{R"({"devices": [{"model": "Jaz", "serial": "A", "serial_hex": "41"}]})",
                "devices[0]: \"serial\" and \"serial_hex\" cannot both be given"},
        Refusal{R"({"devices": [{"model": "Jaz", "serial_hex": "4G"}]})",
                "devices[0].serial_hex: must be pairs of hex digits"},
        Refusal{R"({"devices": [{"model": "Jaz", "serial_hex": "414"}]})",
                "devices[0].serial_hex: must be pairs of hex digits"},
        Refusal{R"({"devices": [{"model": "Jaz", "serial_hex": ""}]})",
                "devices[0].serial_hex: must be a text of 1 to 15 bytes"},
        Refusal{R"({"devices": [{"model": "Jaz", "serial": "A", "pattern": "noise"}]})",
                "devices[0].pattern: must be \"lines\", \"ramp\" or \"ramp16\""},
        Refusal{R"({"devices": [{"model": "Jaz", "serial": "A", "high_speed": 1}]})",
                "devices[0].high_speed: must be true or false"},
        Refusal{R"({"devices": [{"model": "Jaz", "serial": "A", "fpga_version": 65536}]})",
                "devices[0].fpga_version: must not exceed 65535"},
        Refusal{R"({"devices": [{"model": "Jaz", "serial": "A", "trigger_offset_us": 1.5}]})",
                "devices[0].trigger_offset_us: must be a non-negative integer"},
        Refusal{R"({"devices": [{"model": "HR2000+", "serial": "A", "eeprom": {"18": "x"}}]})",
                "devices[0].eeprom: slot \"18\" is not a slot number from 0 to 17 of the HR2000+"},
        Refusal{R"({"devices": [{"model": "HR2000+", "serial": "A", "eeprom": {"5": 1.5}}]})",
                "devices[0].eeprom.5: must be a text"},
        Refusal{
            R"({"devices": [{"model": "HR2000+", "serial": "A", "eeprom": {"5": "0123456789ABCDEF"}}]})",
            "devices[0].eeprom.5: holds at most 15 bytes"},
        Refusal{
            R"({"devices": [{"model": "HR2000+", "serial": "A", "faults": {"fail_opcodes": [256]}}]})",
            "devices[0].faults.fail_opcodes: must be an array of integers from 0 to 255"},
        Refusal{
            R"({"devices": [{"model": "Jaz", "serial": "A", "faults": {"bad_sync_at_spectrum": 0}}]})",
            "devices[0].faults.bad_sync_at_spectrum: the frames of the Jaz have no sync byte"},
        Refusal{R"({"devices": [{"model": "HR2000+", "serial": "A"}, {"model": "Flame-NIR",
                    "serial": "B", "faults": {"bad_sync_at_spectrum": 3}}]})",
                "devices[1].faults.bad_sync_at_spectrum: the frames of the Flame-NIR have no sync "
                "byte"},
        Refusal{
            R"({"devices": [{"model": "HR2000+", "serial": "A", "faults": {"disconnect": 1}}]})",
            "devices[0].faults: unknown key \"disconnect\""},
        Refusal{R"({"devices": [{"model": "HR2000+", "serial": "A", "colour": "red"}]})",
                "devices[0]: unknown key \"colour\""},
        // Keys that mean nothing to the other protocol's units.
        Refusal{R"({"devices": [{"model": "QE-PRO", "serial": "A",
                    "faults": {"bad_sync_at_spectrum": 2}}]})",
                "devices[0].faults.bad_sync_at_spectrum: the QE-PRO sends framed messages, which "
                "have no sync byte"},
        Refusal{
            R"({"devices": [{"model": "STS", "serial": "A", "faults": {"fail_opcodes": [9]}}]})",
            "devices[0].faults.fail_opcodes: the STS takes framed messages, not opcodes (use "
            "\"nack_message_types\")"},
        Refusal{R"({"devices": [{"model": "HR2000+", "serial": "A",
                    "faults": {"nack_message_types": [256]}}]})",
                "devices[0].faults.nack_message_types: the HR2000+ takes single-byte commands, not "
                "framed messages (use \"fail_opcodes\")"},
        Refusal{R"({"devices": [{"model": "Spark", "serial": "A", "eeprom": {"5": "1"}}]})",
                "devices[0].eeprom: the Spark has no information slots"},
        Refusal{R"({"devices": [{"model": "Blaze", "serial": "A", "fpga_version": 1}]})",
                "devices[0].fpga_version: the Blaze has no FPGA register"},
        Refusal{R"({"devices": [{"model": "Ventana", "serial": "A",
                    "faults": {"nack_message_types": "0x00000100"}}]})",
                "devices[0].faults.nack_message_types: must be an array of message types "
                "(integers from 0 to 4294967295 or texts such as \"0x00110110\")"},
        Refusal{R"({"devices": [{"model": "Ventana", "serial": "A",
                    "faults": {"nack_message_types": [4294967296]}}]})",
                "devices[0].faults.nack_message_types: must be an array of message types "
                "(integers from 0 to 4294967295 or texts such as \"0x00110110\")"},
        Refusal{R"({"devices": [{"model": "Ventana", "serial": "A",
                    "faults": {"nack_message_types": ["0x1G"]}}]})",
                "devices[0].faults.nack_message_types: must be an array of message types "
                "(integers from 0 to 4294967295 or texts such as \"0x00110110\")"},
        Refusal{R"({"devices": [{"model": "Ventana", "serial": "A",
                    "faults": {"nack_message_types": ["0x123456789"]}}]})",
                "devices[0].faults.nack_message_types: must be an array of message types "
                "(integers from 0 to 4294967295 or texts such as \"0x00110110\")"}));

// A truncated text and a number beyond the double range must both be refused as invalid JSON, not
// clamped or read in part.
TEST(SimBenchConfig, BrokenJsonAndMissingFilesAreRefusedWithTheReason) {
    for (const std::string text :
         {R"({"devices": [)", R"({"trigger": {"after_armed_ms": 1e400}})"}) {
        try {
            parseBench(text);
            FAIL() << text;
        } catch (const BenchError& error) {
            // Only the prefix is fixed; the rest of the message comes from the JSON parser.
            EXPECT_EQ(std::string(error.what()).rfind("not valid JSON: ", 0), 0u) << error.what();
        }
    }
    try {
        // A file that cannot be read gives one fixed message, without its path.
        readBenchFile("/nonexistent/bench.json");
        FAIL();
    } catch (const BenchError& error) {
        EXPECT_STREQ(error.what(), "the file cannot be read");
    }
}

}  // namespace
}  // namespace spectro::sim
