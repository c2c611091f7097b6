/*
 * Checks the packaged udev rule files against the device factory and against udev syntax. The tag
 * file must carry exactly the vendor and product ids of every USB bus of every factory model. All
 * three files must pass the test's own rule parser, and udevadm verify where a new enough udevadm
 * exists. File names must sort the tag rules before the uaccess and group rules, and the uaccess
 * rule before 73-seat-late.rules. The last tests exercise the parser itself: pairs it accepts,
 * lines it refuses with their exact messages, and file checks that name the line or an unmatched
 * GOTO.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "UdevRuleSyntax.h"
#include "app/support/TempDir.h"
#include "device/buses/usb/SpectrometerUSBInterface.h"
#include "device/common/BusFamilies.h"
#include "device/models/DeviceFactory.h"
#include "support/BuildPaths.h"
#include "support/Subprocess.h"

namespace quillfen::testing {
namespace {

const std::string tagRules = build_paths::udevTagRules;
const std::string uaccessRules = build_paths::udevUaccessRules;
const std::string groupRules = build_paths::udevGroupRules;

// Blank and comment lines parse to no pairs and are dropped. A malformed line throws
// invalid_argument out of here. EXPECT rather than ASSERT means an unreadable file records a
// failure and yields an empty list.
std::vector<std::vector<UdevPair>> ruleLines(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::vector<UdevPair>> rules;
    for (std::string line; std::getline(in, line);) {
        auto pairs = parseUdevRuleLine(line);
        if (!pairs.empty()) rules.push_back(std::move(pairs));
    }
    return rules;
}

// All four parts must match. The op separates a match "==" from an assignment "=", so an ENV test
// and an ENV set are told apart.
bool hasPair(const std::vector<UdevPair>& rule, const std::string& key,
             const std::string& attribute, const std::string& op, const std::string& value) {
    for (const UdevPair& pair : rule) {
        if (pair.key == key && pair.attribute == attribute && pair.op == op && pair.value == value)
            return true;
    }
    return false;
}

// Only "==" pairs count. When none is found the result is an empty string, so a tag rule without
// idVendor enters the set with "" and the equality check fails.
std::string valueOf(const std::vector<UdevPair>& rule, const std::string& key,
                    const std::string& attribute) {
    for (const UdevPair& pair : rule) {
        if (pair.key == key && pair.attribute == attribute && pair.op == "==") return pair.value;
    }
    return {};
}

// sysfs shows idVendor and idProduct as four lower-case hex digits.
std::string sysfsId(std::int32_t id) {
    // "%04x" pads to four lower-case digits, for example 0x101E gives "101e". Eight bytes hold
    // that plus the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(id));
    return text;
}

TEST(UdevRules, TagEveryUsbModelOfTheFactoryAndNothingElse) {
    std::set<std::pair<std::string, std::string>> factoryIds;
    const spectro::DeviceFactory& factory = spectro::DeviceFactory::getInstance();
    // Ids are collected from every USB bus of every model position. The set merges models that
    // share an id pair.
    for (int position = 0; position < factory.getNumberOfModels(); ++position) {
        const auto device = factory.createModel(position);
        for (spectro::Bus* bus : device->getBusesByFamily(spectro::BusFamilies().USB)) {
            if (const auto* usb = dynamic_cast<const spectro::SpectrometerUSBInterface*>(bus))
                factoryIds.emplace(sysfsId(usb->getVendorId()), sysfsId(usb->getProductId()));
        }
    }
    // Without this check, a factory with no USB models would make the equality below pass on two
    // empty sets.
    ASSERT_FALSE(factoryIds.empty());

    std::set<std::pair<std::string, std::string>> taggedIds;
    for (const auto& rule : ruleLines(tagRules)) {
        // Only rules that set ID_QUILLFEN to 1 count as tagging. Other lines in the file, such as
        // skips and labels, are ignored here.
        if (!hasPair(rule, "ENV", "ID_QUILLFEN", "=", "1")) continue;
        taggedIds.emplace(valueOf(rule, "ATTR", "idVendor"), valueOf(rule, "ATTR", "idProduct"));
    }
    // Set equality fails both on a factory model with no rule and on a rule for an id no model
    // has.
    EXPECT_EQ(taggedIds, factoryIds);
    // The USB2000+ (0x101E): a product id with a letter, as sysfs writes it.
    EXPECT_EQ(taggedIds.count({"2457", "101e"}), 1u);
}

TEST(UdevRules, EveryLineIsACommentOrWellFormedPairs) {
    for (const std::string& path : {tagRules, uaccessRules, groupRules}) {
        EXPECT_THAT(checkUdevRulesFile(path), ::testing::IsEmpty()) << path;
    }
}

TEST(UdevRules, UdevadmVerifyAcceptsThem) {
    std::string udevadm;
    // Every candidate is tried, and a later existing path overrides an earlier one.
    for (const char* candidate : {"/usr/bin/udevadm", "/bin/udevadm", "/usr/sbin/udevadm"}) {
        if (std::filesystem::exists(candidate)) udevadm = candidate;
    }
    // An udevadm without the verify command fails `verify --help`, and the test is skipped rather
    // than failed.
    if (udevadm.empty() || runProgram(udevadm, {"verify", "--help"}, ".").exitCode != 0)
        GTEST_SKIP() << "no udevadm verify here (udev 253 or newer has it)";
    const ProgramRun run = runProgram(
        udevadm, {"verify", "--resolve-names=never", tagRules, uaccessRules, groupRules}, ".");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

TEST(UdevRules, TaggedUnitsGoToTheSeatUserBeforeSeatLateAndOptionallyToTheGroup) {
    const auto fileName = [](const std::string& path) {
        return std::filesystem::path(path).filename().string();
    };
    // udev reads the rules in file-name order: the tag comes first, and 73-seat-late.rules
    // turns the uaccess tag into access for the seat's user only if it was set before.
    EXPECT_LT(fileName(tagRules), fileName(uaccessRules));
    // Plain string order stands in for udev's file-name order, so the "7" of 73 has to sort after
    // the uaccess file's prefix.
    EXPECT_LT(fileName(uaccessRules), std::string("73-seat-late.rules"));
    EXPECT_LT(fileName(tagRules), fileName(groupRules));

    const auto uaccess = ruleLines(uaccessRules);
    // Each of these files must hold exactly one rule line, so an extra rule that also matched the
    // tag would fail here.
    ASSERT_EQ(uaccess.size(), 1u);
    EXPECT_TRUE(hasPair(uaccess[0], "ENV", "ID_QUILLFEN", "==", "1"));
    EXPECT_TRUE(hasPair(uaccess[0], "TAG", "", "+=", "uaccess"));

    const auto group = ruleLines(groupRules);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_TRUE(hasPair(group[0], "ENV", "ID_QUILLFEN", "==", "1"));
    EXPECT_TRUE(hasPair(group[0], "GROUP", "", "=", "quillfen"));
}

TEST(UdevRuleSyntax, ReadsPairsAndSkipsCommentsAndBlankLines) {
    EXPECT_TRUE(parseUdevRuleLine("").empty());
    EXPECT_TRUE(parseUdevRuleLine("   ").empty());
    // A comment after leading spaces counts as a comment, even when its text would not parse as a
    // rule.
    EXPECT_TRUE(parseUdevRuleLine("  # ATTR{x}=broken").empty());

    const auto pairs = parseUdevRuleLine(
        "ATTR{idVendor}==\"2457\",ENV{ID_QUILLFEN}=\"1\" ,  TAG+=\"uaccess\", MODE:=\"0664\"");
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].key, "ATTR");
    EXPECT_EQ(pairs[0].attribute, "idVendor");
    EXPECT_EQ(pairs[0].op, "==");
    EXPECT_EQ(pairs[0].value, "2457");
    EXPECT_EQ(pairs[1].op, "=");
    EXPECT_EQ(pairs[2].op, "+=");
    EXPECT_EQ(pairs[2].attribute, "");
    EXPECT_EQ(pairs[3].op, ":=");
}

TEST(UdevRuleSyntax, RefusesMalformedLines) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"ATTRX{idVendor}==\"2457\"", "unknown key ATTRX"},
        {"attr{idVendor}==\"2457\"", "a key must start at column 1"},
        {"ENV==\"1\"", "ENV needs an {attribute}"},
        {"SUBSYSTEM{usb}==\"usb\"", "SUBSYSTEM takes no {attribute}"},
        {"ATTR{idVendor==\"2457\"", "the {attribute} of ATTR is not closed"},
        {"ATTR{idVendor}=~\"2457\"", "the value of ATTR is not in double quotes"},
        {"ATTR{idVendor}\"2457\"", "no operator after ATTR"},
        {"ATTR{idVendor}==2457", "the value of ATTR is not in double quotes"},
        {"ATTR{idVendor}==\"2457", "the value of ATTR has no closing quote"},
        {"ATTR{idVendor}==\"2457\" ATTR{idProduct}==\"1016\"",
         "a comma must follow the value of ATTR"},
        {"TAG+=\"uaccess\",", "nothing after the last comma"},
        {"SUBSYSTEM=\"usb\"", "SUBSYSTEM cannot be assigned"},
        {"GROUP==\"quillfen\"", "GROUP cannot be matched"},
        {"GOTO+=\"quillfen_end\"", "GOTO takes only ="},
        {"ENV{ID_QUILLFEN}==\"1\", \\", "a continued line"},
    };
    // Each line must throw invalid_argument with exactly its message. A line that parses records a
    // failure, and any other exception type escapes and fails the test.
    for (const auto& [line, message] : cases) {
        try {
            parseUdevRuleLine(line);
            ADD_FAILURE() << "accepted: " << line;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), message) << line;
        }
    }
}

TEST(UdevRuleSyntax, FileCheckNamesTheLineAndAGotoWithoutItsLabel) {
    const TempDir folder;
    const std::string path = folder.write("60-broken.rules",
                                          "# a comment\n"
                                          "SUBSYSTEM!=\"usb\", GOTO=\"broken_end\"\n"
                                          "\n"
                                          "ENV{ID_QUILLFEN}=\"1\" TAG+=\"uaccess\"\n");
    EXPECT_THAT(checkUdevRulesFile(path),
                ::testing::ElementsAre("60-broken.rules:4: a comma must follow the value of ENV",
                                       "60-broken.rules: GOTO \"broken_end\" has no LABEL"));
    EXPECT_THAT(checkUdevRulesFile(folder.file("missing.rules")),
                ::testing::ElementsAre("missing.rules: cannot be read"));
}

}  // namespace
}  // namespace quillfen::testing
