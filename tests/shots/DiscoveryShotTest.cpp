// Which attached units a shot takes: every one of them for an empty configuration, the configured
// ones otherwise, and none at all without a match.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ShotChecks.h"
#include "ShotFileReader.h"
#include "ShotRun.h"

namespace quillfen::shots {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Printed on the console and sent as status 101 whenever a configured entry or a slot gets no
// unit; the tests match it as a whole line.
constexpr auto NOT_ALL_FOUND = "Not all requested spectrometers found.";

// With "[]" every attached unit is taken and named by its serial number, with 2000 us integration,
// 2 spectra and a software trigger.
TEST(Discovery, AnEmptyConfigurationTakesEveryUnitInSlotOrderWithDefaultSettings) {
    ShotFolder folder;
    // A unit may send anything as its serial number; it must not lead the file elsewhere.
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"},
        {"model": "HR2000+", "serial": "../VIS\\2", "pattern": "ramp"}]})");
    // An empty array means no configured entries, not an error.
    folder.writeConfiguration("[]");

    // "-o" asks for the corrected configuration, and "-s 5" puts 5 into each data file name.
    const Shot shot =
        runShot(folder, {"-a", "-i", "config.json", "-o", "corrected.json", "-s", "5"});

    EXPECT_EQ(shot.exitCode, 0);
    // containsInOrder allows other lines between these. The "(0)" counts configured entries, so
    // the listing is empty even though two units are taken.
    const std::vector<std::string> inOrder{
        "List of active spectrometers from JSON (0):",
        " Spectrometer[0] serial number: HR+C1834",
        " Spectrometer[1] serial number: ../VIS\\2",
        NOT_ALL_FOUND,  // 30 placeholders stay unclaimed
        "Setting spectrometer HR+C1834 (HR+C1834)",
        "   Integration time is 2000 us",
        "   Specta count is 2",
        "   Trigger mode is Software",
        "Setting spectrometer ../VIS\\2 (../VIS\\2)",
        "Collecting spectra",
        "Acquisition statistic for spectrometer HR+C1834 (HR+C1834)",
        "Acquisition statistic for spectrometer ../VIS\\2 (../VIS\\2)",
    };
    EXPECT_TRUE(containsInOrder(shot.outLines, inOrder));
    // The warning also goes out as a status with an empty third field.
    EXPECT_THAT(shot.statuses, Contains(Status{101, NOT_ALL_FOUND, ""}));
    // Each unit's "File saved" status comes once, after its own lines, named by its serial number
    // because that is also its alias.
    EXPECT_TRUE(savedOncePerUnitAfterItsOwnLines(shot, {"HR+C1834", "../VIS\\2"}));

    // The slashes and the backslash of "../VIS\\2" become underscores, so ".._VIS_2" plus "_5_.h5"
    // keeps the file in the shot folder.
    EXPECT_THAT(folder.files(), ElementsAre(".._VIS_2_5_.h5", "HR+C1834_5_.h5", "bench.json",
                                            "config.json", "corrected.json"));
    // Parsing both sides makes key order and spacing irrelevant. The chosen defaults are written
    // back, along with the file name actually used, while the serial number keeps its slashes.
    EXPECT_EQ(nlohmann::json::parse(testing::readFile(folder.file("corrected.json"))),
              nlohmann::json::parse(R"([
        {"DataFilePath": "HR+C1834_5_.h5", "IntegrationTime_us": 2000, "SerialNumber": "HR+C1834",
         "Spectra": 2, "SpectrometerName": "HR+C1834", "TriggerType": "Software"},
        {"DataFilePath": ".._VIS_2_5_.h5", "IntegrationTime_us": 2000, "SerialNumber": "../VIS\\2",
         "Spectra": 2, "SpectrometerName": "../VIS\\2", "TriggerType": "Software"}])"));
    for (const char* name : {"HR+C1834_5_.h5", ".._VIS_2_5_.h5"}) {
        SCOPED_TRACE(name);
        // Each file holds the bench's ramp pattern for its 2 spectra, counted from 1, because the
        // setup used spectrum 0 of each unit.
        EXPECT_TRUE(holdsRampRows(readShotFile(folder.file(name)).spectra, 1, 2));
    }
}

// Configured entries that get no unit are dropped with a warning; the rest of the shot goes on.
struct UnmatchedCase {
    // Serves as the suffix of the test name and as the text PrintTo prints.
    std::string name;
    std::string configuration;
    // Matched in order with containsInOrder, not as the whole console.
    std::vector<std::string> expectedLines;
    // The alias of HR+C1834, the one unit taken; it is also the stem of the data file name.
    std::string acquiredAlias;

    // Makes gtest print just the case name instead of the raw bytes of the struct.
    friend void PrintTo(const UnmatchedCase& param, std::ostream* out) { *out << param.name; }
};

class UnmatchedEntries : public ::testing::TestWithParam<UnmatchedCase> {};

// Two units are attached and one configured entry gets none. The shot must still set up, and save,
// exactly one unit.
TEST_P(UnmatchedEntries, AreDroppedWithAWarningAndTheOtherUnitIsAcquired) {
    const UnmatchedCase& entries = GetParam();
    ShotFolder folder;
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"},
        {"model": "HR2000+", "serial": "HR+C0732", "pattern": "ramp"}]})");
    folder.writeConfiguration(entries.configuration);

    // Without "-o" no corrected configuration is written, and without "-s" the shot number is 0,
    // hence the "_0.h5" name below.
    const Shot shot = runShot(folder, {"-a", "-i", "config.json"});

    EXPECT_EQ(shot.exitCode, 0);
    EXPECT_TRUE(containsInOrder(shot.outLines, entries.expectedLines));
    // Exactly one unit is set up; the unmatched entry and the unconfigured HR+C0732 are not.
    EXPECT_THAT(linesStartingWith(shot.outLines, "Setting spectrometer "),
                ElementsAre("Setting spectrometer HR+C1834 (" + entries.acquiredAlias + ")"));
    // The warning is sent once, not once per dropped entry.
    EXPECT_THAT(statusesWithCode(shot, 101), ElementsAre(Status{101, NOT_ALL_FOUND, ""}));
    EXPECT_THAT(statusesWithCode(shot, 7),
                ElementsAre(Status{7, "File saved", entries.acquiredAlias}));
    EXPECT_THAT(folder.files(),
                ElementsAre(entries.acquiredAlias + "_0.h5", "bench.json", "config.json"));
}

// In the second case the first entry claims HR+C1834, so the second entry with the same serial
// number finds no unit, and HR+C0732 is closed unused in both cases.
INSTANTIATE_TEST_SUITE_P(
    Shots, UnmatchedEntries,
    ::testing::Values(
        UnmatchedCase{
            "MissingSerialNumber",
            R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha"},
                          {"SerialNumber": "HR+C9999", "SpectrometerName": "Gone"}])",
            {" Spectrometer[1] serial number: HR+C0732", "Spectrometer[1] closed", NOT_ALL_FOUND,
             "Not found: HR+C9999 (Gone)", "Setting spectrometer HR+C1834 (Halpha)",
             "Collecting spectra", "Acquisition statistic for spectrometer HR+C1834 (Halpha)"},
            "Halpha"},
        UnmatchedCase{
            "TwoEntriesWithOneSerialNumber",
            R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "First"},
                          {"SerialNumber": "HR+C1834", "SpectrometerName": "Second"}])",
            {" 0 HR+C1834 alias First", " 1 HR+C1834 alias Second", "Spectrometer[1] closed",
             NOT_ALL_FOUND, "Not found: HR+C1834 (Second)", "Setting spectrometer HR+C1834 (First)",
             "Collecting spectra", "Acquisition statistic for spectrometer HR+C1834 (First)"},
            "First"}),
    [](const auto& info) { return info.param.name; });

// Nothing to set up: the run still ends normally, and writes neither files nor a configuration.
struct NothingCase {
    std::string name;
    // A JSON array spliced into the bench as its devices.
    std::string devices;
    std::vector<std::string> discoveryLines;  // after the configuration listing
    // The statuses expected between "HW configuration" and "Finished".
    std::vector<Status> discoveryStatuses;

    friend void PrintTo(const NothingCase& param, std::ostream* out) { *out << param.name; }
};

class NothingToAcquire : public ::testing::TestWithParam<NothingCase> {};

// The whole console and the whole status list are compared exactly; with no unit set up, no Armed,
// Running or Saving status may appear.
TEST_P(NothingToAcquire, EndsNormallyWithoutAnyFile) {
    const NothingCase& bench = GetParam();
    ShotFolder folder;
    // This bench has no "trigger" key, unlike the others.
    folder.writeBench(R"({"timing": "fast", "devices": )" + bench.devices + "}");
    folder.writeConfiguration(R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha"}])");

    // "-o" is given, yet no corrected configuration may appear, as the final check shows.
    const Shot shot = runShot(folder, {"-a", "-i", "config.json", "-o", "corrected.json"});

    EXPECT_EQ(shot.exitCode, 0);
    // Without "-s" the program announces the default shot number 0.
    std::vector<std::string> console{"Automatic mode activated.",
                                     "Input configuration: config.json",
                                     "Output configuration: corrected.json",
                                     "Default shot number 0 is set.",
                                     "List of active spectrometers from JSON (1):",
                                     " 0 HR+C1834 alias Halpha"};
    console.insert(console.end(), bench.discoveryLines.begin(), bench.discoveryLines.end());
    EXPECT_THAT(shot.outLines, ElementsAreArray(console));

    std::vector<Status> statuses{
        {6, "Identification", ""}, {0, "Initialization", ""}, {1, "HW configuration", ""}};
    statuses.insert(statuses.end(), bench.discoveryStatuses.begin(), bench.discoveryStatuses.end());
    statuses.push_back({5, "Finished", ""});
    EXPECT_THAT(shot.statuses, ElementsAreArray(statuses));
    EXPECT_THAT(folder.files(), ElementsAre("bench.json", "config.json"));
}

// An empty bus gives status 100 before 101. When the one attached unit is unconfigured, it is
// opened, closed, and 101 comes before 100.
INSTANTIATE_TEST_SUITE_P(
    Shots, NothingToAcquire,
    ::testing::Values(
        NothingCase{"NoUnitAttached",
                    "[]",
                    {"No spectrometers found.", NOT_ALL_FOUND, "Not found: HR+C1834 (Halpha)"},
                    {{100, "No spectrometers found.", ""}, {101, NOT_ALL_FOUND, ""}}},
        NothingCase{
            "NoConfiguredUnitAttached",
            R"([{"model": "HR2000+", "serial": "HR+C0732"}])",
            {"Connected to spectrometer [0]", " Spectrometer[0] model: HR2000PLUS",
             " Spectrometer[0] serial number: HR+C0732", "Spectrometer[0] closed", NOT_ALL_FOUND,
             "Not found: HR+C1834 (Halpha)", "No requested spectrometers found."},
            {{101, NOT_ALL_FOUND, ""}, {100, "No requested spectrometers found.", ""}}}),
    [](const auto& info) { return info.param.name; });

// Runs both with every unit taken and with the serial number configured; either way the duplicate
// unit is dropped as soon as its serial number is read.
TEST(Discovery, ASecondUnitWithAMatchedSerialNumberIsClosedAtOnce) {
    for (const char* configuration :
         {"[]", R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha"}])"}) {
        // Labels any failure with the configuration that was in use.
        SCOPED_TRACE(configuration);
        ShotFolder folder;
        folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
            {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"},
            {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"}]})");
        folder.writeConfiguration(configuration);

        const Shot shot = runShot(folder, {"-a", "-i", "config.json"});

        EXPECT_EQ(shot.exitCode, 0);
        EXPECT_TRUE(containsInOrder(
            shot.outLines,
            {" Spectrometer[1] serial number: HR+C1834",
             " Spectrometer[1] is a second unit with serial number HR+C1834, not used.",
             "Spectrometer[1] closed", "Collecting spectra"}));
        EXPECT_THAT(shot.statuses,
                    Contains(Status{101, "Second unit with serial number HR+C1834.", ""}));
        // Only the first unit is set up and saved.
        EXPECT_THAT(linesStartingWith(shot.outLines, "Setting spectrometer "),
                    ::testing::SizeIs(1));
        EXPECT_THAT(statusesWithCode(shot, 7), ::testing::SizeIs(1));
    }
}

TEST(Discovery, ASerialNumberTooLongForAFileNameIsShortenedInThePathOnly) {
    // A framed unit may send a serial number of thousands of bytes.
    const std::string serial(440, 'S');
    ShotFolder folder;
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "STS", "serial": ")" +
                      serial + R"(", "pattern": "ramp"}]})");
    folder.writeConfiguration("[]");

    const Shot shot = runShot(folder, {"-a", "-i", "config.json"});

    EXPECT_EQ(shot.exitCode, 0);
    EXPECT_THAT(statusesWithCode(shot, 7), ElementsAre(Status{7, "File saved", serial}));
    const auto files = folder.files();
    // The data file, bench.json and config.json; no "-o" was given.
    ASSERT_EQ(files.size(), 3u);
    // In the byte order the other listings show, "S" comes before the lowercase names, so this is
    // the data file.
    const std::string& name = files[0];
    // The first bytes, "~" and a hash of the whole serial number, then the rest of the pattern.
    EXPECT_EQ(name.size(), 246u) << name;
    EXPECT_TRUE(name.starts_with(serial.substr(0, 231) + "~")) << name;
    EXPECT_TRUE(name.ends_with("_0_.h5")) << name;
    // The status keeps the full 440 bytes; only the path is shortened. The file still holds the
    // default 2 spectra.
    EXPECT_EQ(readShotFile(folder.file(name)).spectra.shape.at(0), 2u);
}

// A unit may send a serial number that is not UTF-8. The console and the file name keep its
// bytes; the status lines and the corrected configuration, which are JSON, carry U+FFFD in
// place of each byte that is not text.
class SerialNumberNotText : public ::testing::TestWithParam<bool> {};

TEST_P(SerialNumberNotText, KeepsItsBytesInTheFileAndStaysValidJsonInTheStatusLines) {
    ShotFolder folder;
    // The serial numbers are given as hex bytes so the bench can send bytes that are not text.
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "HR2000+", "serial_hex": "4852FF31", "pattern": "ramp"},
        {"model": "STS", "serial_hex": "53C328", "pattern": "ramp"}]})");
    folder.writeConfiguration("[]");

    const Shot shot =
        runOn(folder, {"-a", "-i", "config.json", "-o", "corrected.json"}, GetParam());

    EXPECT_EQ(shot.exitCode, 0);
    // The literal is split because "\xFF1" would read the "1" as part of the hex escape.
    const std::string legacyBytes =
        "HR\xFF"
        "1";
    // "(" is not a hex digit, so this escape ends on its own.
    const std::string framedBytes = "S\xC3(";
    EXPECT_TRUE(containsInOrder(shot.outLines, {" Spectrometer[0] serial number: " + legacyBytes,
                                                " Spectrometer[1] serial number: " + framedBytes}));
    // Each byte that is not text is replaced by one U+FFFD.
    const std::string legacyText = "HR\uFFFD1";
    const std::string framedText = "S\uFFFD(";
    EXPECT_TRUE(savedOncePerUnitAfterItsOwnLines(shot, {legacyText, framedText}));
    // The file names keep the raw bytes.
    EXPECT_THAT(folder.files(), ElementsAre(legacyBytes + "_0_.h5", framedBytes + "_0_.h5",
                                            "bench.json", "config.json", "corrected.json"));
    for (const std::string& name : {legacyBytes + "_0_.h5", framedBytes + "_0_.h5"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(holdsRampRows(readShotFile(folder.file(name)).spectra, 1, 2));
    }
    // nlohmann::json::parse throws on strings that are not valid UTF-8, so parsing the file at all
    // shows it is valid JSON.
    const auto corrected = nlohmann::json::parse(testing::readFile(folder.file("corrected.json")));
    ASSERT_EQ(corrected.size(), 2u);
    EXPECT_EQ(corrected[0]["SerialNumber"], legacyText);
    EXPECT_EQ(corrected[1]["SerialNumber"], framedText);
}

INSTANTIATE_TEST_SUITE_P(Backends, SerialNumberNotText, ::testing::Bool(),
                         [](const auto& info) { return backendName(info.param); });

// The emulated bus cannot refuse root the device node: its unit refuses root the claim
// instead. A program run as another user is refused the node itself.
struct UnopenedBackend {
    bool throughLibusb;
    // Runs the libusb program as the user nobody, which needs root to start.
    bool asNobody;
    // The bus and address as the program prints them.
    std::string where;
    // The libusb error name the program reports.
    std::string error;
    friend void PrintTo(const UnopenedBackend& param, std::ostream* out) { *out << param.error; }
};

class UnitThatCannotBeOpened : public ::testing::TestWithParam<UnopenedBackend> {};

TEST_P(UnitThatCannotBeOpened, IsToldAndSkipped) {
    const UnopenedBackend& backend = GetParam();
    ShotFolder folder;
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"},
        {"model": "HR2000+", "serial": "HR+C0732", "pattern": "ramp",
         "faults": {"no_access": true}}]})");
    folder.writeConfiguration(R"([{"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha"},
                                  {"SerialNumber": "HR+C0732", "SpectrometerName": "VIS"}])");

    // Skips before running anything when the test cannot change user.
    if (backend.asNobody && !canRunAsNobody())
        GTEST_SKIP() << "only root can run the program as the user nobody";
    const std::vector<std::string> arguments{"-a", "-i", "config.json"};
    const Shot shot = backend.asNobody ? runShotOnUsbAsNobody(folder, arguments)
                                       : runOn(folder, arguments, backend.throughLibusb);

    EXPECT_EQ(shot.exitCode, 0);
    EXPECT_TRUE(containsInOrder(
        shot.outLines, {" Spectrometer[0] serial number: HR+C1834",
                        "Spectrometer on " + backend.where + " cannot be opened: " + backend.error +
                            " (see \"Permissions\" in the README)",
                        NOT_ALL_FOUND, "Not found: HR+C0732 (VIS)", "Collecting spectra"}));
    // The open failure is reported before the warning about the entry left unmatched.
    EXPECT_THAT(
        statusesWithCode(shot, 101),
        ElementsAre(
            Status{101, "Spectrometer cannot be opened (" + backend.where + "): " + backend.error,
                   ""},
            Status{101, NOT_ALL_FOUND, ""}));
    // Only Halpha is saved; VIS is skipped, not retried.
    EXPECT_THAT(statusesWithCode(shot, 7), ElementsAre(Status{7, "File saved", "Halpha"}));
}

// The simulator refuses access to its second place (address 002). On the emulated bus, root gets
// as far as the claim and sees BUSY at address 003, while nobody is refused the node with ACCESS.
INSTANTIATE_TEST_SUITE_P(
    Backends, UnitThatCannotBeOpened,
    ::testing::Values(UnopenedBackend{false, false, "bus 001, address 002", "LIBUSB_ERROR_ACCESS"},
                      UnopenedBackend{true, false, "bus 001, address 003", "LIBUSB_ERROR_BUSY"},
                      UnopenedBackend{true, true, "bus 001, address 003", "LIBUSB_ERROR_ACCESS"}),
    [](const auto& info) {
        // Gives the third case its own name, since it shares a backend with the second.
        if (info.param.asNobody) return std::string("ThroughLibusbAsAnotherUser");
        return backendName(info.param.throughLibusb);
    });

// Where the unit left out is attached: the simulator numbers the bench's places from 1, the
// emulated bus from 2 (its root hub has address 1).
struct LeftOutBackend {
    bool throughLibusb;
    std::string where;
    friend void PrintTo(const LeftOutBackend& param, std::ostream* out) { *out << param.where; }
};

class UnitsPastTheSlots : public ::testing::TestWithParam<LeftOutBackend> {};

// 33 units against 32 slots: one must be left out, by place, and its configured entry reported as
// not found.
TEST_P(UnitsPastTheSlots, AreNamedByPlaceAndTheConfiguredOnesAsNotFound) {
    // Six models in turn: slots go model by model in the library's probe order, so the unit
    // left out is the last unit of the model probed last, not the last of the configuration.
    const std::vector<std::string> models{"HR2000+",     "USB4000", "USB2000+",
                                          "Maya2000Pro", "STS",     "QE-PRO"};
    std::string devices;
    std::string entries;
    // Serial numbers U100 to U132 with aliases a100 to a132; for example, i = 31 gives U131, and
    // 31 % 6 = 1 picks USB4000.
    for (int i = 0; i < 33; ++i) {
        const std::string serial = "U" + std::to_string(100 + i);
        devices += std::string(i == 0 ? "" : ",") + R"({"model": ")" + models[i % 6] +
                   R"(", "serial": ")" + serial + R"(", "pattern": "ramp"})";
        entries += std::string(i == 0 ? "" : ",") + R"({"SerialNumber": ")" + serial +
                   R"(", "SpectrometerName": "a)" + std::to_string(100 + i) + R"("})";
    }
    ShotFolder folder;
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [)" + devices + "]}");
    folder.writeConfiguration("[" + entries + "]");

    const Shot shot = runOn(folder, {"-a", "-i", "config.json"}, GetParam().throughLibusb);

    EXPECT_EQ(shot.exitCode, 0);
    // The library probes the USB4000 last: its last unit, U131 (place 32 of the bench), gets no
    // slot.
    const std::string leftOut = "USB4000 on " + GetParam().where;
    EXPECT_TRUE(containsInOrder(
        shot.outLines,
        {"33 spectrometers are attached; 1 is left out: only 32 can be used at once.",
         "Left out: " + leftOut, NOT_ALL_FOUND, "Not found: U131 (a131)"}));
    EXPECT_THAT(statusesWithCode(shot, 101),
                Contains(Status{101, "Spectrometers left out: 1 (" + leftOut + ")", ""}));
    // One saved file per slot.
    EXPECT_EQ(statusesWithCode(shot, 7).size(), 32u);
}

// Place 32 is address 032 on the simulator, which counts from 1, and address 033 on the emulated
// bus, which counts from 2.
INSTANTIATE_TEST_SUITE_P(Backends, UnitsPastTheSlots,
                         ::testing::Values(LeftOutBackend{false, "bus 001, address 032"},
                                           LeftOutBackend{true, "bus 001, address 033"}),
                         [](const auto& info) { return backendName(info.param.throughLibusb); });

}  // namespace
}  // namespace quillfen::shots
