// Configurations a program must survive: huge, deeply nested, not a file, not text. Each ends
// the run normally, with the reader's own message.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ShotChecks.h"
#include "ShotRun.h"

namespace quillfen::shots {
namespace {

using ::testing::Contains;

// Each case names itself for the test, writes config.json, and gives a console line and a status
// the run must contain.
struct AwkwardCase {
    std::string name;
    std::function<void(const ShotFolder&)> write;  // makes config.json
    std::string consoleLine;
    Status status;
    bool discoversAll = false;  // no entry was usable: every attached unit takes the shot
    // PrintTo makes gtest print the case name instead of the bytes of the struct and its
    // std::function.
    friend void PrintTo(const AwkwardCase& param, std::ostream* out) { *out << param.name; }
};

class AwkwardConfiguration : public ::testing::TestWithParam<AwkwardCase> {};

TEST_P(AwkwardConfiguration, EndsTheRunNormallyWithTheReadersMessage) {
    const AwkwardCase& c = GetParam();
    ShotFolder folder;
    folder.writeBench(R"({"timing": "fast", "trigger": null, "devices": [
        {"model": "HR2000+", "serial": "HR+C1834", "pattern": "ramp"}]})");
    c.write(folder);

    const Shot shot = runShot(folder, {"-a", "-i", "config.json"});

    // Every case must end with exit code 0 and a final "Finished" status, however bad the
    // configuration is.
    EXPECT_EQ(shot.exitCode, 0);
    EXPECT_THAT(shot.outLines, Contains(c.consoleLine));
    EXPECT_THAT(shot.statuses, Contains(c.status));
    // Only a run that falls back to every attached unit saves a file, one for the bench's single
    // HR2000+. The other cases save none.
    EXPECT_EQ(statusesWithCode(shot, 7).size(), c.discoversAll ? 1u : 0u);
    EXPECT_EQ(shot.statuses.back(), (Status{5, "Finished", ""}));
}

void writeText(const ShotFolder& folder, const std::string& text) {
    // Binary mode writes the bytes unchanged, so the invalid UTF-8 case reaches the reader exactly
    // as given.
    std::ofstream(folder.file("config.json"), std::ios::binary) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Shots, AwkwardConfiguration,
    ::testing::Values(
        AwkwardCase{"NestedAHundredThousandDeep",
                    [](const ShotFolder& folder) {
                        // The outer array holds a single array, nested 100000 deep, so entry #0 is
                        // skipped as an array and no usable entry is left.
                        writeText(folder, std::string(100000, '[') + std::string(100000, ']'));
                    },
                    "Skipping spectrometer #0 due to: the entry is array, not an object",
                    {1, "HW configuration", "HR+C1834"},
                    true},
        // About 50 MB: every entry names a unit that is not attached.
        AwkwardCase{"FiftyMegabytes",
                    [](const ShotFolder& folder) {
                        std::string text = "[";
                        const std::string path(250, 'p');
                        // 180000 entries of roughly 290 bytes each come to about 50 MB. Serials X0
                        // to X179999 match no attached unit.
                        for (int i = 0; i < 180000; ++i) {
                            text += (i == 0 ? "" : ",");
                            text += R"({"SerialNumber": "X)" + std::to_string(i) +
                                    R"(", "DataFilePath": ")" + path + R"("})";
                        }
                        writeText(folder, text + "]");
                    },
                    "List of active spectrometers from JSON (180000):",
                    {100, "No requested spectrometers found.", ""}},
        AwkwardCase{"AFolder",
                    [](const ShotFolder& folder) { folder.makeFolder("config.json"); },
                    "Unable to open configuration file.",
                    {100, "Unable to open configuration", ""}},
        AwkwardCase{"NotUtf8",
                    [](const ShotFolder& folder) {
                        // The bytes 0xFF and 0xFE never occur in valid UTF-8, so the name cannot
                        // be decoded and parsing stops with the reader's own exception id.
                        writeText(folder,
                                  "[{\"SerialNumber\": \"HR+C1834\", "
                                  "\"SpectrometerName\": \"\xff\xfe\"}]");
                    },
                    "exception id: 101",
                    {100, "Configuration parsing failed", ""}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillfen::shots
