#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillfen {

// A file that could not be put in place; what() is the reason (the system's or the writer's).
class PlacementError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What an existing file at the final path became.
enum class Existing {
    Replace,    // the new file takes its place (the corrected configuration)
    KeepBackup  // it is kept as the first free "PATH.~N~" (a repeated shot must never be lost)
};

// Writes a file so that a failure can never leave a broken one: `write` fills a temporary file
// in the same folder (and throws on failure), the file is synced to disk and then renamed onto
// `path`. On failure the temporary file is removed, an existing file at `path` is untouched, and
// PlacementError carries the reason. Returns the backup path when an existing file was kept.
// A path that names a device or a pipe is written directly (never for KeepBackup).
std::optional<std::string> placeFile(const std::string& path, Existing existing,
                                     const std::function<void(const std::string&)>& write);

// Writes all of `bytes` to a new or emptied file; PlacementError carries the system's reason.
void writeWholeFile(const std::string& path, std::string_view bytes);

// A text (a serial number sent by a unit, an alias) as the start of a data file pattern: a '/',
// '\' or control character becomes '_', so that the file never leaves its folder, and braces
// are doubled, so that the pattern expands to the text itself.
std::string fileNamePattern(const std::string& text);

// The text as the start of a file name of at most `room` bytes: a longer text keeps its first
// bytes (never half a UTF-8 character), then "~" and eight hexadecimal digits of a hash of the
// whole text, so that two long serial numbers still give two names, the same in every run.
std::string fitFileName(const std::string& text, std::size_t room);

// The longest file name the file system of `folder` allows (255 where it does not say).
std::size_t longestFileName(const std::string& folder);

// The folder a file path lies in ("." for a bare name).
std::string folderOf(const std::string& path);

// Why a file cannot be created in the folder of `path` (missing, not a folder, not writable),
// as the system says it; nothing when it can.
std::optional<std::string> folderProblem(const std::string& path);

// Why a data file could not be written at `path` after a shot: its folder (`place` the folder)
// or its name, longer than the folder's file system allows (`place` the path).
struct DataFileProblem {
    bool inFolder = true;
    std::string place;
    std::string reason;
};
std::optional<DataFileProblem> dataFileProblem(const std::string& path);

// The two paths name the same file (the same folder, however written, and the same name).
bool sameFile(const std::string& first, const std::string& second);

}  // namespace quillfen
