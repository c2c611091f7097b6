/*
 * Runs checkConfiguration over a table of broken configurations, one test case per entry, and
 * compares its report line by line with the expected one. Each case gets a fresh temporary folder
 * holding a shots folder with an existing shot file and a plain file, so the folder and
 * existing-file checks have something to find. Every case uses shot number 7 and the same two
 * attached units.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ConfigurationCheck.h"
#include "app/support/TempDir.h"

// The configuration check on broken configurations, each with its exact report. Data file
// paths are relative to the folder the check runs in (the test's own folder).

namespace quillfen {
namespace {

using ::testing::ElementsAreArray;

// One HR2000+ (1000 us to 655350000 us) and one QE-PRO (8000 us to 1600000000 us).
const std::vector<AttachedUnit> attached = {{"HR+C1834", 1000, 655350000},
                                            {"QEP01234", 8000, 1600000000}};

// One case: name labels the test and its printout; report holds the expected lines in order, and
// an empty report means the check finds nothing to say.
struct Broken {
    const char* name;
    std::string configuration;
    std::vector<std::string> report;
};

// Makes gtest print a failing case by its name instead of dumping the bytes of the struct.
void PrintTo(const Broken& broken, std::ostream* out) { *out << broken.name; }

class ConfigurationCheck : public ::testing::TestWithParam<Broken> {};

// The configuration file is written last, after the folder contents the cases refer to.
TEST_P(ConfigurationCheck, ReportsWhatWouldNotRunAsWritten) {
    testing::TempDir folder;
    // At shot 7, shots/old_{shot}.h5 expands to the existing shots/old_7.h5, and a-file is a
    // regular file, so a-file/b.h5 has no folder to go in.
    std::filesystem::create_directory(folder.path() / "shots");
    folder.write("shots/old_7.h5", "an earlier shot");
    folder.write("a-file", "");
    const std::string path = folder.write("config.json", GetParam().configuration);
    // Relative data paths are checked against the current folder, so the check runs from the
    // temporary folder and the previous folder is restored before comparing.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const auto report = checkConfiguration(path, 7, attached);
    std::filesystem::current_path(previous);
    std::vector<std::string> expected;
    // A line starting with PATH: gets the configuration's path in place of PATH, with the colon
    // kept: "PATH: not valid" becomes "<path>: not valid", since substr(4) keeps everything from
    // the colon on.
    for (const std::string& line : GetParam().report)
        expected.push_back(line.starts_with("PATH:") ? path + line.substr(4) : line);
    EXPECT_THAT(report, ElementsAreArray(expected));
}

// A valid start of an entry for the attached HR2000+; most cases append one key to it, so each
// case differs in just that key.
const std::string entry = R"("SerialNumber": "HR+C1834", "SpectrometerName": "Halpha")";

// In AsWritten, shots/a_{shot}.h5 becomes shots/a_7.h5, which does not exist, so nothing is
// reported. Entries are numbered from #0, with the serial in brackets only for entries that have
// one. In ExistingAndSharedDataFiles, the backslash path and the {shot} path both name
// shots/old_7.h5, so the second entry also gets a sharing line. An object root is reported and
// then still fails as entry #0. The last argument names each case by its name field.
INSTANTIATE_TEST_SUITE_P(
    Configurations, ConfigurationCheck,
    ::testing::Values(
        Broken{"AsWritten", "[{" + entry + R"(, "DataFilePath": "shots/a_{shot}.h5"}])", {}},
        Broken{"MisspeltKey",
               "[{" + entry + R"(, "IntegrationTme_us": 4000, "DataFilePath": "x.h5"}])",
               {"#0: IntegrationTme_us: did you mean IntegrationTime_us?"}},
        Broken{"KeyInTheWrongCase",
               "[{" + entry + R"(, "spectra": 5, "DataFilePath": "x.h5"}])",
               {"#0: spectra: did you mean Spectra?"}},
        Broken{"UnknownKey",
               "[{" + entry + R"(, "Colour": "red", "DataFilePath": "x.h5"}])",
               {"#0: Colour: not a key the program knows; it is ignored"}},
        Broken{"TriggerTypeInTheWrongCase",
               "[{" + entry + R"(, "TriggerType": "hardware", "DataFilePath": "x.h5"}])",
               {"#0: TriggerType \"hardware\" differs in case from Hardware; the program would "
                "use Software"}},
        Broken{"UnknownTriggerType",
               "[{" + entry + R"(, "TriggerType": "External", "DataFilePath": "x.h5"}])",
               {"#0: TriggerType \"External\" is not a trigger type; the program would use "
                "Software"}},
        Broken{"WrongTypeOnlyEntry",
               "[{" + entry + R"(, "Spectra": "5"}])",
               {"#0: skipped: \"Spectra\" must be a number, but is string",
                "no entry would be used: the program would take every attached unit with "
                "default settings"}},
        Broken{"NoSerialNumber",
               R"([{"SpectrometerName": "VIS"}, {)" + entry + R"(, "DataFilePath": "x.h5"}])",
               {"#0: skipped: it has no SerialNumber"}},
        Broken{"EveryEntryDisabled",
               "[{" + entry + R"(, "Enabled": false}])",
               {"no entry would be used (1 disabled): the program would take every attached "
                "unit with default settings"}},
        Broken{"NotAttachedAndClamped",
               R"([{"SerialNumber": "USB4C0001", "DataFilePath": "a.h5"},
                   {"SerialNumber": "HR+C1834", "IntegrationTime_us": 700000000,
                    "DataFilePath": "b.h5"},
                   {"SerialNumber": "QEP01234", "IntegrationTime_us": 10, "DataFilePath": "c.h5"}])",
               {"#0 (USB4C0001): no attached unit has serial number USB4C0001",
                "#1 (HR+C1834): IntegrationTime_us 700000000 would become 655350000 (the unit "
                "takes 1000 to 655350000)",
                "#2 (QEP01234): IntegrationTime_us 10 would become 8000 (the unit takes 8000 to "
                "1600000000)"}},
        Broken{"DataFolders",
               R"([{"SerialNumber": "HR+C1834", "DataFilePath": "missing/a.h5"},
                   {"SerialNumber": "QEP01234", "IntegrationTime_us": 8000,
                    "DataFilePath": "a-file/b.h5"}])",
               {"#0 (HR+C1834): data folder missing: No such file or directory",
                "#1 (QEP01234): data folder a-file: Not a directory"}},
        Broken{"ExistingAndSharedDataFiles",
               R"([{"SerialNumber": "HR+C1834", "DataFilePath": "shots/old_{shot}.h5"},
                   {"SerialNumber": "QEP01234", "IntegrationTime_us": 8000,
                    "DataFilePath": "shots\\old_7.h5"}])",
               {"#0 (HR+C1834): data file shots/old_7.h5 exists already; the shot would keep it "
                "as a numbered backup",
                "#1 (QEP01234): data file shots/old_7.h5 exists already; the shot would keep it "
                "as a numbered backup",
                "#1 (QEP01234): data file shots/old_7.h5 is also the one of HR+C1834"}},
        Broken{"NotJson",
               "[{",
               {"PATH: not valid JSON ([json.exception.parse_error.101] parse error at line 1, "
                "column 3: syntax error while parsing object key - unexpected end of input; "
                "expected string literal); the program would find no entry"}},
        Broken{"AnObject",
               R"({"SerialNumber": "HR+C1834"})",
               {"the configuration is object, not a list of entries",
                "#0: skipped: [json.exception.type_error.304] cannot use at() with object",
                "no entry would be used: the program would take every attached unit with "
                "default settings"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An unreadable path gives a single line that names it.
TEST(ConfigurationCheckFile, AMissingConfigurationIsReported) {
    EXPECT_THAT(checkConfiguration("/nonexistent/config.json", 0, attached),
                ElementsAreArray({"/nonexistent/config.json: cannot be read; the program would "
                                  "find no entry"}));
}

}  // namespace
}  // namespace quillfen
