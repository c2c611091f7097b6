/*
 * Tests readConfiguration and writeConfiguration on files in temporary folders, checking the
 * records they give and exactly what they print. readText writes a configuration and reads it back
 * while capturing standard output and standard error, then hands all three to the test. Failures
 * show as a readable line on standard output and a JSON status object with st and msg on standard
 * error, which the tests parse. A list of 32 placeholder records is the answer when no entry is
 * usable, unlike the empty list given for a file that cannot be read or parsed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/Configuration.h"
#include "app/support/ProgramRunner.h"
#include "app/support/TempDir.h"

namespace quillfen {
namespace {

using quillfen::testing::TempDir;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// What one readConfiguration call gave: its records and everything it printed on each stream.
struct Read {
    std::vector<SpectrometerRecord> records;
    std::string out;
    std::string err;
};

// Capture starts just before the read and is collected right after it, so only the read's own
// output is compared.
Read readText(const std::string& content) {
    TempDir dir;
    const std::string path = dir.write("config.json", content);
    CaptureStdout();
    CaptureStderr();
    Read result;
    result.records = readConfiguration(path);
    result.out = GetCapturedStdout();
    result.err = GetCapturedStderr();
    return result;
}

// The list for "no usable entry": exactly 32 records, each with slot -2, 2000 us, 2 spectra,
// trigger type 0, and every string and data vector empty.
bool allPlaceholders(const std::vector<SpectrometerRecord>& records) {
    if (records.size() != 32) {
        return false;
    }
    for (const auto& r : records) {
        if (r.slot != -2 || r.integrationTime_us != 2000 || r.spectraCount != 2 ||
            r.triggerType != 0 || !r.serialNumber.empty() || !r.name.empty() ||
            !r.dataFilePath.empty() || !r.spectra.empty() || !r.wavelengths.empty() ||
            !r.timeDifferences.empty()) {
            return false;
        }
    }
    return true;
}

// Missing keys take defaults: the name becomes the serial number, 2000 us, 2 spectra, software
// trigger, and data path <serial>_{shot}.h5. An unknown key such as Comment is ignored.
TEST(ReadConfiguration, ReadsEntriesWithTheirDefaults) {
    const auto read = readText(R"([
        {"SerialNumber": "HR+C1834", "SpectrometerName": "Halpha", "IntegrationTime_us": 4000,
         "Spectra": 20, "TriggerType": "Hardware", "DataFilePath": "D:/data\\a_{shot}.h5",
         "Comment": "ignored"},
        {"SerialNumber": "X"}
    ])");
    ASSERT_EQ(read.records.size(), 2u);
    const auto& a = read.records[0];
    EXPECT_EQ(a.serialNumber, "HR+C1834");
    EXPECT_EQ(a.name, "Halpha");
    EXPECT_EQ(a.integrationTime_us, 4000u);
    EXPECT_EQ(a.spectraCount, 20);
    EXPECT_EQ(a.triggerType, 1);
    EXPECT_EQ(a.dataFilePath, "D:/data/a_{shot}.h5");  // both separators become this platform's
    // A record read from a file has slot -1, unlike the placeholders' -2.
    EXPECT_EQ(a.slot, -1);
    const auto& x = read.records[1];
    EXPECT_EQ(x.name, "X");
    EXPECT_EQ(x.integrationTime_us, 2000u);
    EXPECT_EQ(x.spectraCount, 2);
    EXPECT_EQ(x.triggerType, 0);
    EXPECT_EQ(x.dataFilePath, "X_{shot}.h5");
    EXPECT_TRUE(x.spectra.empty());
    // The listing gives the entry count, then one line per record with its index, serial number
    // and name.
    EXPECT_EQ(read.out,
              "List of active spectrometers from JSON (2):\n"
              " 0 HR+C1834 alias Halpha\n"
              " 1 X alias X\n");
    EXPECT_EQ(read.err, "");
}

// Fractions are cut off, so 3.9 gives 3 and 2999.9 gives 2999. An IntegrationTime_us of -1 is
// taken as its 32-bit unsigned pattern, 4294967295.
TEST(ReadConfiguration, NumbersAreWholeThirtyTwoBitValues) {
    const auto read = readText(R"([
        {"SerialNumber": "A", "IntegrationTime_us": -1, "Spectra": 3.9},
        {"SerialNumber": "B", "IntegrationTime_us": 2999.9, "Spectra": 0},
        {"SerialNumber": "C", "IntegrationTime_us": 4294967295}
    ])");
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.records[0].integrationTime_us, 4294967295u);  // setup clamps it to the maximum
    EXPECT_EQ(read.records[0].spectraCount, 3);
    EXPECT_EQ(read.records[1].integrationTime_us, 2999u);
    EXPECT_EQ(read.records[1].spectraCount, 0);
    EXPECT_EQ(read.records[2].integrationTime_us, 4294967295u);
}

// Printing a case shows its entry text, so a failing case can be recognised.
struct SkipCase {
    std::string entry;
    std::string reason;
    friend std::ostream& operator<<(std::ostream& out, const SkipCase& c) { return out << c.entry; }
};

class SkippedEntry : public ::testing::TestWithParam<SkipCase> {};

// A bad first entry is skipped with its reason, and the good entry after it stays. The listing
// still counts 2, the entries in the file, while one record is kept.
TEST_P(SkippedEntry, IsReportedAndTheOthersStay) {
    const auto read = readText("[" + GetParam().entry + R"(, {"SerialNumber": "OK"}])");
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].serialNumber, "OK");
    EXPECT_EQ(read.out, "Skipping spectrometer #0 due to: " + GetParam().reason +
                            "\nList of active spectrometers from JSON (2):\n 0 OK alias OK\n");
    EXPECT_EQ(read.err, "");
}

// Type mismatches name the expected and the found type. Spectra 2147483648 is one past the 32-bit
// signed maximum. IntegrationTime_us -2147483649 is one below the 32-bit signed minimum, although
// -1 was accepted above. Floating-point values are echoed with a fractional part. A bare string is
// refused as an entry.
INSTANTIATE_TEST_SUITE_P(
    Entries, SkippedEntry,
    ::testing::Values(SkipCase{R"({"SerialNumber": "A", "IntegrationTime_us": "1000"})",
                               "\"IntegrationTime_us\" must be a number, but is string"},
                      SkipCase{R"({"SerialNumber": 7})",
                               "\"SerialNumber\" must be a string, but is number"},
                      SkipCase{R"({"SerialNumber": "A", "Enabled": "no"})",
                               "\"Enabled\" must be a boolean, but is string"},
                      SkipCase{R"({"SerialNumber": "A", "Spectra": true})",
                               "\"Spectra\" must be a number, but is boolean"},
                      SkipCase{R"({"SerialNumber": "A", "Spectra": -5})",
                               "\"Spectra\" must not be negative (-5)"},
                      SkipCase{R"({"SerialNumber": "A", "Spectra": 2147483648})",
                               "\"Spectra\" is out of range (2147483648)"},
                      SkipCase{R"({"SerialNumber": "A", "IntegrationTime_us": 1e12})",
                               "\"IntegrationTime_us\" is out of range (1000000000000.0)"},
                      SkipCase{R"({"SerialNumber": "A", "IntegrationTime_us": -2147483649})",
                               "\"IntegrationTime_us\" is out of range (-2147483649)"},
                      SkipCase{R"("HR+C1834")", "the entry is string, not an object"}));

// In each case the count in brackets matches the root's element count: 0 for [], {} and null, and
// 2 for the two disabled entries.
TEST(ReadConfiguration, EmptyOrDisabledConfigurationMeansDiscoverAll) {
    struct Case {
        std::string content;
        std::string listing;
    };
    for (const Case& c :
         {Case{"[]", "(0)"}, Case{"{}", "(0)"}, Case{"null", "(0)"},
          Case{R"([{"Enabled": false}, {"SerialNumber": "A", "Enabled": false}])", "(2)"}}) {
        SCOPED_TRACE(c.content);
        const auto read = readText(c.content);
        EXPECT_TRUE(allPlaceholders(read.records));
        EXPECT_EQ(read.out, "List of active spectrometers from JSON " + c.listing + ":\n");
    }
}

// A missing SerialNumber has its own wording without "due to:", and since it was the only entry
// the placeholders come back.
TEST(ReadConfiguration, MissingSerialNumberIsSkippedWithItsOwnMessage) {
    const auto read = readText(R"([{"SpectrometerName": "nameless"}])");
    EXPECT_TRUE(allPlaceholders(read.records));
    EXPECT_EQ(read.out,
              "Skipping spectrometer #0 due to insufficient SerialNumber.\n"
              "List of active spectrometers from JSON (1):\n");
}

// A root object is counted by its members; the first one fails with the library's at() type error
// and is reported as skipped entry #0.
TEST(ReadConfiguration, RootThatIsNotAnArraySkipsItsEntries) {
    const auto read = readText(R"({"a": 1})");
    EXPECT_TRUE(allPlaceholders(read.records));
    EXPECT_EQ(read.out,
              "Skipping spectrometer #0 due to: [json.exception.type_error.304] cannot use at() "
              "with object\nList of active spectrometers from JSON (1):\n");
}

// The warning ends without a newline, so the listing continues on the same line. "hardware"
// differs in case from Hardware and falls back to trigger type 0.
TEST(ReadConfiguration, UnsupportedTriggerTypeMessageHasNoLineEnd) {
    const auto read = readText(R"([{"SerialNumber": "A", "TriggerType": "hardware"}])");
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].triggerType, 0);
    EXPECT_EQ(read.out,
              "Unsupported TriggerType value, using default, see help.List of active spectrometers "
              "from JSON (1):\n 0 A alias A\n");
}

// A byte order mark before the JSON is skipped, and the entry after it reads as usual.
TEST(ReadConfiguration, SkipsAByteOrderMark) {
    const auto read = readText("\xEF\xBB\xBF[{\"SerialNumber\": \"A\"}]");
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].serialNumber, "A");
}

// An empty file, trailing text and a comment each fail to parse. Standard output gets the
// library's message, exception id and byte position, the list comes back empty rather than as
// placeholders, and status 100 goes to standard error.
TEST(ReadConfiguration, SyntaxErrorsGiveAnEmptyList) {
    struct Case {
        std::string content;
        std::string message;
    };
    for (const Case& c :
         {Case{"",
               "message: [json.exception.parse_error.101] parse error at line 1, column 1: "
               "syntax error while parsing value - unexpected end of input; expected '[', "
               "'{', or a literal\nexception id: 101\nbyte position of error: 1\n"},
          Case{"[] x",
               "message: [json.exception.parse_error.101] parse error at line 1, column 4: "
               "syntax error while parsing value - invalid literal; last read: '[] x'; "
               "expected end of input\nexception id: 101\nbyte position of error: 4\n"},
          Case{"[] // note",
               "message: [json.exception.parse_error.101] parse error at line 1, "
               "column 4: syntax error while parsing value - invalid literal; last "
               "read: '[] /'; expected end of input\nexception id: 101\nbyte "
               "position of error: 4\n"}}) {
        SCOPED_TRACE(c.content);
        const auto read = readText(c.content);
        EXPECT_TRUE(read.records.empty());
        EXPECT_EQ(read.out, c.message);
        const auto status = nlohmann::json::parse(read.err);
        EXPECT_EQ(status["st"], 100);
        EXPECT_EQ(status["msg"], "Configuration parsing failed");
    }
}

// Numbers too large for a double raise the library's out-of-range error, whose report has no byte
// position line. The read still returns an empty list with status 100.
TEST(ReadConfiguration, NumbersBeyondADoubleGiveAnEmptyListInsteadOfEndingTheProgram) {
    for (const std::string content :
         {R"([{"SerialNumber": "HR+C1834", "IntegrationTime_us": 1e400}])", "[1e999]"}) {
        SCOPED_TRACE(content);
        const auto read = readText(content);
        EXPECT_TRUE(read.records.empty());
        const std::string number = content == "[1e999]" ? "1e999" : "1e400";
        EXPECT_EQ(read.out, "message: [json.exception.out_of_range.406] number overflow parsing '" +
                                number + "'\nexception id: 406\n");
        const auto status = nlohmann::json::parse(read.err);
        EXPECT_EQ(status["st"], 100);
        EXPECT_EQ(status["msg"], "Configuration parsing failed");
    }
}

// A missing file and a folder both fail to open and give the same message and status.
TEST(ReadConfiguration, UnopenableFileGivesAnEmptyList) {
    TempDir dir;
    for (const std::string& path : {dir.file("missing.json"), dir.path().string()}) {
        CaptureStdout();
        CaptureStderr();
        EXPECT_TRUE(readConfiguration(path).empty());
        EXPECT_EQ(GetCapturedStdout(), "Unable to open configuration file.\n");
        const auto status = nlohmann::json::parse(GetCapturedStderr());
        EXPECT_EQ(status["msg"], "Unable to open configuration");
        EXPECT_EQ(status["st"], 100);
    }
}

// The first record uses the largest integration time and the hardware trigger. The second keeps
// the defaults except its name and a serial number that is not UTF-8.
std::vector<SpectrometerRecord> twoRecords() {
    std::vector<SpectrometerRecord> records(2);
    records[0].serialNumber = "HR+C1834";
    records[0].name = "Halpha";
    records[0].integrationTime_us = 4294967295u;
    records[0].spectraCount = 20;
    records[0].triggerType = 1;
    records[0].dataFilePath = "data/Halpha_1000.h5";
    records[1].serialNumber = "S\xFF";  // not UTF-8: a device may report anything
    records[1].name = "VIS";
    return records;
}

// The file starts out longer than the JSON, so the exact match shows it is replaced rather than
// partly overwritten. Keys come out in alphabetical order, and the second record shows the
// defaults: 2000, 2, Software and an empty path. The invalid serial byte is replaced, so the
// output stays valid JSON.
TEST(WriteConfiguration, WritesCompactJsonAndReturnsTheIndentedForm) {
    TempDir dir;
    const std::string path = dir.write("out.json", "previous content that is longer");
    CaptureStdout();
    const std::string indented = writeConfiguration(path, twoRecords());
    EXPECT_EQ(GetCapturedStdout(), "Saving output configuration JSON to " + path + "\n");
    EXPECT_EQ(quillfen::testing::readFile(path),
              R"([{"DataFilePath":"data/Halpha_1000.h5","IntegrationTime_us":4294967295,)"
              R"("SerialNumber":"HR+C1834","Spectra":20,"SpectrometerName":"Halpha",)"
              R"("TriggerType":"Hardware"},{"DataFilePath":"","IntegrationTime_us":2000,)"
              "\"SerialNumber\":\"S\xEF\xBF\xBD\",\"Spectra\":2,\"SpectrometerName\":\"VIS\","
              R"("TriggerType":"Software"}])");
    // The returned text is the same data indented by four spaces per level.
    EXPECT_EQ(indented.substr(0, 60),
              "[\n    {\n        \"DataFilePath\": \"data/Halpha_1000.h5\",\n     ");
}

// A valid serial number is used here, because the replaced byte of twoRecords would not read back
// equal.
TEST(WriteConfiguration, ReadsBackAsTheSameRecords) {
    TempDir dir;
    auto records = twoRecords();
    records[1].serialNumber = "HR+C0732";
    CaptureStdout();
    writeConfiguration(dir.file("out.json"), records);
    const auto back = readConfiguration(dir.file("out.json"));
    // Ends the capture started before the write; the text itself is not needed.
    GetCapturedStdout();
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i].serialNumber, records[i].serialNumber);
        EXPECT_EQ(back[i].name, records[i].name);
        EXPECT_EQ(back[i].integrationTime_us, records[i].integrationTime_us);
        EXPECT_EQ(back[i].spectraCount, records[i].spectraCount);
        EXPECT_EQ(back[i].triggerType, records[i].triggerType);
        EXPECT_EQ(back[i].dataFilePath, records[i].dataFilePath);
    }
}

// With an empty path the JSON is still returned, but nothing is written or printed. With no
// records the result is "[]" and no file is created.
TEST(WriteConfiguration, WritesNothingWithoutPathOrRecords) {
    TempDir dir;
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(writeConfiguration("", twoRecords()).front(), '[');
    EXPECT_EQ(writeConfiguration(dir.file("empty.json"), {}), "[]");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.json")));
}

// Opening fails because the folder is missing, so the "Saving" line is followed by the failure
// with the system's error text.
TEST(WriteConfiguration, ReportsAFileThatCannotBeWritten) {
    TempDir dir;
    const std::string path = dir.file("no-such-folder/out.json");
    CaptureStdout();
    CaptureStderr();
    writeConfiguration(path, twoRecords());
    EXPECT_EQ(GetCapturedStdout(), "Saving output configuration JSON to " + path +
                                       "\nUnable to write output configuration JSON file " + path +
                                       ": No such file or directory\n");
    const auto status = nlohmann::json::parse(GetCapturedStderr());
    EXPECT_EQ(status["msg"], "Writing configuration failed");
    EXPECT_EQ(status["st"], 100);
}

// On /dev/full opening succeeds but writing fails for lack of space, which tests the write path
// separately from the open path.
TEST(WriteConfiguration, ReportsAWriteThatFails) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    CaptureStdout();
    CaptureStderr();
    writeConfiguration("/dev/full", twoRecords());
    EXPECT_EQ(GetCapturedStdout(),
              "Saving output configuration JSON to /dev/full\n"
              "Unable to write output configuration JSON file /dev/full: No space left on "
              "device\n");
    EXPECT_EQ(nlohmann::json::parse(GetCapturedStderr())["msg"], "Writing configuration failed");
}

}  // namespace
}  // namespace quillfen
