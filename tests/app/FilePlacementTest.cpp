/*
 * Tests placeFile, which has a callback write new content to a temporary path and then either
 * replaces the target or keeps the earlier file under the first free ".~N~" name, returning that
 * name. A callback that throws must leave the target as it was and no temporary file behind.
 * Devices are written in place, while a folder, or a device given with KeepBackup, is refused with
 * a PlacementError. Further tests cover folder checks, sameFile across path spellings and a linked
 * folder, name sanitising in fileNamePattern, and the bounded, repeatable shortening done by
 * fitFileName, each in a fresh TempDir.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/FilePlacement.h"
#include "app/support/TempDir.h"

namespace quillfen {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Lists the bare names of one folder's direct entries in iterator order, so most callers compare
// them as a set.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Builds the writer placeFile expects: the lambda holds its own copy of the text and writes it as
// the whole content of whatever temporary path it is handed.
auto writing(const std::string& text) {
    return [text](const std::string& temporary) { writeWholeFile(temporary, text); };
}

TEST(PlaceFile, ReplacesOrKeepsTheExistingFileAsTheFirstFreeNumberedBackup) {
    testing::TempDir dir;
    const std::string path = dir.write("shot.h5", "first");
    // Replace reports no backup path, because the earlier content is discarded.
    EXPECT_EQ(placeFile(path, Existing::Replace, writing("second")), std::nullopt);
    EXPECT_EQ(testing::readFile(path), "second");

    // Taking ".~1~" makes the next backup skip to ".~2~", and the older backup's content must come
    // through untouched.
    dir.write("shot.h5.~1~", "an older backup");
    EXPECT_EQ(placeFile(path, Existing::KeepBackup, writing("third")), path + ".~2~");
    EXPECT_EQ(testing::readFile(path), "third");
    EXPECT_EQ(testing::readFile(path + ".~2~"), "second");
    EXPECT_EQ(testing::readFile(path + ".~1~"), "an older backup");
    // Exactly these three names, so neither placement left a temporary file in the folder.
    EXPECT_THAT(namesIn(dir.path()), UnorderedElementsAre("shot.h5", "shot.h5.~1~", "shot.h5.~2~"));

    // Without an existing file there is nothing to keep.
    const std::string fresh = dir.file("fresh.h5");
    EXPECT_EQ(placeFile(fresh, Existing::KeepBackup, writing("new")), std::nullopt);
    EXPECT_EQ(testing::readFile(fresh), "new");
}

TEST(PlaceFile, AFailedWriteLeavesTheExistingFileAndNoTemporaryOne) {
    testing::TempDir dir;
    const std::string path = dir.write("out.json", "earlier");
    // Both modes run against the same "earlier" file, which also proves the first failed run did
    // not change it.
    for (const Existing existing : {Existing::Replace, Existing::KeepBackup}) {
        try {
            // Content is written before the throw, so the check covers a partly written temporary,
            // not only one that was never created.
            placeFile(path, existing, [](const std::string& temporary) {
                writeWholeFile(temporary, "half");
                throw PlacementError("No space left on device");
            });
            // Reached only if placeFile returns normally instead of passing the exception on.
            FAIL() << "no failure";
        } catch (const PlacementError& e) {
            EXPECT_STREQ(e.what(), "No space left on device");
        }
        EXPECT_EQ(testing::readFile(path), "earlier");
        // A single expected name: the target is the only entry left after the failure.
        EXPECT_THAT(namesIn(dir.path()), ElementsAre("out.json"));
    }
}

TEST(PlaceFile, ADeviceIsWrittenAsItIsAndNeverReplaced) {
    // Replace on a character device writes into it; the stat below shows the path is still a
    // character device and not a regular file moved into its place.
    placeFile("/dev/null", Existing::Replace, writing("discarded"));
    struct stat status {};
    ASSERT_EQ(stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    // A shot file is never written into a device, nor is a folder replaced.
    testing::TempDir dir;
    // Each tuple pairs a path and mode with the exact message expected: KeepBackup refuses a
    // non-regular file, and Replace on a folder passes on the system's error text.
    for (const auto& [path, existing, reason] :
         {std::tuple{std::string("/dev/null"), Existing::KeepBackup, "not a regular file"},
          std::tuple{dir.path().string(), Existing::Replace, "Is a directory"}}) {
        try {
            placeFile(path, existing, writing("x"));
            FAIL() << path;
        } catch (const PlacementError& e) {
            EXPECT_STREQ(e.what(), reason);
        }
    }
}

TEST(FolderProblem, NamesWhatTheSystemSays) {
    testing::TempDir dir;
    const std::string file = dir.write("plain", "");
    // An absent file in an existing folder is fine; the missing-folder and file-as-folder cases
    // give the system's error text.
    EXPECT_EQ(folderProblem(dir.file("shot.h5")), std::nullopt);
    EXPECT_EQ(folderProblem(dir.file("missing/shot.h5")), "No such file or directory");
    EXPECT_EQ(folderProblem(file + "/shot.h5"), "Not a directory");
    // A bare name yields "." and any other path yields everything before its last component.
    EXPECT_EQ(folderOf("shot.h5"), ".");
    EXPECT_EQ(folderOf("shots/a/shot.h5"), "shots/a");
}

TEST(SameFile, SeesThroughSpellingsAndLinkedFolders) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "shots");
    std::filesystem::create_directory_symlink(dir.path() / "shots", dir.path() / "linked");
    // This file is never created, so sameFile has to judge paths that do not exist yet.
    const std::string path = dir.file("shots/a_1.h5");
    EXPECT_TRUE(sameFile(path, dir.file("shots/./a_1.h5")));
    EXPECT_TRUE(sameFile(path, dir.file("shots//../shots/a_1.h5")));
    EXPECT_TRUE(sameFile(path, dir.file("linked/a_1.h5")));
    EXPECT_FALSE(sameFile(path, dir.file("shots/a_2.h5")));
    // Differs from the first path only in letter case, and must still count as a different file.
    EXPECT_FALSE(sameFile(path, dir.file("shots/A_1.h5")));
}

TEST(FileNamePattern, KeepsTheTextInItsFolderAndExpandsToItself) {
    struct Case {
        std::string text;
        std::string pattern;
    };
    // Slashes and backslashes turn into underscores, so "../../escaped" becomes ".._.._escaped"
    // and cannot leave its folder; control bytes also turn into underscores, braces are doubled so
    // formatNamed expands the pattern back to the text, and non-ASCII bytes pass through
    // unchanged.
    for (const Case& c :
         {Case{"Halpha", "Halpha"}, Case{"../../escaped", ".._.._escaped"}, Case{"A/1", "A_1"},
          Case{"a\\b", "a_b"}, Case{std::string("t\tx\x7f", 4), "t_x_"}, Case{"{shot}", "{{shot}}"},
          Case{"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}}) {
        EXPECT_EQ(fileNamePattern(c.text), c.pattern) << c.text;
    }
}

TEST(FitFileName, ShortensOnlyWhatIsTooLongAndKeepsLongTextsApart) {
    // A name of 8 bytes at limit 8 already fits and comes back unchanged.
    EXPECT_EQ(fitFileName("HR+C1834", 8), "HR+C1834");
    const std::string serial(440, 'S');
    // For 440 bytes at limit 240 the result is exactly 240 bytes: 231 kept, a '~' at index 231,
    // then an 8-byte tail that the next checks show depends on the whole text, even on a byte past
    // the cut.
    const std::string fitted = fitFileName(serial, 240);
    EXPECT_EQ(fitted.size(), 240u);
    EXPECT_EQ(fitted.substr(0, 231), serial.substr(0, 231));
    EXPECT_EQ(fitted[231], '~');
    EXPECT_EQ(fitFileName(serial, 240), fitted);  // the same in every run
    EXPECT_NE(fitFileName(serial + "T", 240), fitted);
    // A two-byte character that would be cut in half is left out whole.
    const std::string accented = std::string(10, 'a') + "\xc3\xa9" + std::string(20, 'b');
    // At limit 20 the same '~' and 8-byte tail leave an 11-byte prefix that would end after the
    // first byte of the two-byte sequence, so that byte is dropped: 10 + 1 + 8 gives 19.
    EXPECT_EQ(fitFileName(accented, 20).substr(0, 11), std::string(10, 'a') + "~");
    EXPECT_EQ(fitFileName(accented, 20).size(), 19u);
}

}  // namespace
}  // namespace quillfen
