#include "app/FilePlacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace quillfen {

namespace {

namespace fs = std::filesystem;

std::string systemReason(int error) { return std::strerror(error); }

// A short name that no other writer in the folder uses: the final name may already be as long
// as the file system allows, so the temporary one is not derived from it.
std::string temporaryPathIn(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    return (fs::path(folder) /
            (".quillfen-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp"))
        .string();
}

void syncFile(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw PlacementError(systemReason(errno));
    const int result = fsync(descriptor);
    const int error = errno;
    close(descriptor);
    if (result != 0) throw PlacementError(systemReason(error));
}

// Best effort: the rename is then on disk too. A folder that cannot be synced (some file
// systems refuse it) does not make the file broken.
void syncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

bool exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// Gives the existing file a second name "PATH.~N~" (the first N that is free), so that the
// rename of the new file over PATH never leaves a moment without either. Where hard links are
// not possible the existing file is renamed instead.
struct Backup {
    std::string path;
    bool linked;  // a second name of PATH; otherwise PATH was renamed to it
};

Backup keepAsBackup(const std::string& path) {
    for (unsigned n = 1;; ++n) {
        const std::string backup = path + ".~" + std::to_string(n) + "~";
        if (link(path.c_str(), backup.c_str()) == 0) return {backup, true};
        if (errno == EEXIST) continue;
        if (exists(backup)) continue;
        if (rename(path.c_str(), backup.c_str()) == 0) return {backup, false};
        throw PlacementError("the existing file cannot be kept as " + backup + ": " +
                             systemReason(errno));
    }
}

}  // namespace

std::string fileNamePattern(const std::string& text) {
    std::string pattern;
    pattern.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            pattern += '_';
        else if (c == '{' || c == '}')
            pattern.append(2, c);
        else
            pattern += c;
    }
    return pattern;
}

std::string fitFileName(const std::string& text, std::size_t room) {
    constexpr std::size_t HASH_BYTES = 9;  // "~" and eight digits
    if (text.size() <= room) return text;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    std::size_t kept = room > HASH_BYTES ? room - HASH_BYTES : 0;
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
    return text.substr(0, kept) + "~" + digits;
}

std::size_t longestFileName(const std::string& folder) {
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

std::string folderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

std::optional<std::string> folderProblem(const std::string& path) {
    const std::string folder = folderOf(path);
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) return systemReason(errno);
    if (!S_ISDIR(status.st_mode)) return systemReason(ENOTDIR);
    if (access(folder.c_str(), W_OK | X_OK) != 0) return systemReason(errno);
    return std::nullopt;
}

std::optional<DataFileProblem> dataFileProblem(const std::string& path) {
    if (const auto problem = folderProblem(path))
        return DataFileProblem{true, folderOf(path), *problem};
    if (std::filesystem::path(path).filename().string().size() > longestFileName(folderOf(path)))
        return DataFileProblem{false, path, std::strerror(ENAMETOOLONG)};
    return std::nullopt;
}

bool sameFile(const std::string& first, const std::string& second) {
    std::error_code ignored;
    const auto resolved = [&](const std::string& path) {
        const fs::path whole = fs::absolute(fs::path(path), ignored);
        return fs::weakly_canonical(whole, ignored).lexically_normal();
    };
    return resolved(first) == resolved(second);
}

void writeWholeFile(const std::string& path, std::string_view bytes) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) throw PlacementError(systemReason(errno));
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            close(descriptor);
            throw PlacementError(systemReason(error));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (close(descriptor) != 0) throw PlacementError(systemReason(errno));
}

std::optional<std::string> placeFile(const std::string& path, Existing existing,
                                     const std::function<void(const std::string&)>& write) {
    // A device or a pipe named as the file (/dev/stdout) is written as it is: renaming a file
    // over it would replace the device node itself.
    struct stat target {};
    if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        if (S_ISDIR(target.st_mode)) throw PlacementError(systemReason(EISDIR));
        if (existing == Existing::KeepBackup) throw PlacementError("not a regular file");
        write(path);
        return std::nullopt;
    }
    const std::string folder = folderOf(path);
    const std::string temporary = temporaryPathIn(folder);
    std::optional<Backup> backup;
    try {
        write(temporary);
        syncFile(temporary);
        if (existing == Existing::KeepBackup && exists(path)) backup = keepAsBackup(path);
        if (rename(temporary.c_str(), path.c_str()) != 0) throw PlacementError(systemReason(errno));
    } catch (...) {
        unlink(temporary.c_str());
        // The existing file goes back to its own name.
        if (backup && backup->linked) unlink(backup->path.c_str());
        if (backup && !backup->linked) rename(backup->path.c_str(), path.c_str());
        throw;
    }
    syncFolder(folder);
    if (!backup) return std::nullopt;
    return backup->path;
}

}  // namespace quillfen
