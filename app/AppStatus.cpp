/*
 * Builds the machine-readable status objects and writes them as single compact lines, and holds
 * the shared console mutex that keeps console and status output of different threads apart.
 * AppStatus::message stamps every object with its code, text, device and wall-clock time in
 * milliseconds; the other builders add their own keys on top of it. checkError turns a non-zero
 * facade code into a console line plus a matching error status line. The library-version hook is
 * empty in the namespace class; the global AppStatus override fills in the HDF5 and device library
 * versions.
 */
#include "app/AppStatus.h"

#include <H5public.h>

#include <chrono>
#include <iostream>

#include "BuildInfo.h"
#include "device/api/SpectroWrapper.h"
#include "device/common/Version.h"

namespace quillfen {

std::mutex consoleMutex;

namespace {

// Wall-clock milliseconds since the Unix epoch, so status lines from different runs can be
// compared.
std::int64_t millisecondsSinceEpoch() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string versionText(int major, int minor, int patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

}  // namespace

// Empty by default: the namespace builder's identification line carries only the build and JSON
// library versions.
void AppStatus::addLibraryVersions(nlohmann::json&) const {}

nlohmann::json AppStatus::message(int code, const std::string& message,
                                  const std::string& device) const {
    nlohmann::json status;
    status["st"] = code;
    status["msg"] = message;
    status["device"] = device;
    status["time"] = millisecondsSinceEpoch();
    return status;
}

nlohmann::json AppStatus::error(const std::string& text) const {
    return message(STATUS_ERROR, text, "");
}

nlohmann::json AppStatus::warning(const std::string& text) const {
    return message(STATUS_WARNING, text, "");
}

nlohmann::json AppStatus::fileSaved(const std::string& device, const std::string& fileType) const {
    nlohmann::json status = message(STATUS_FILE_SAVED, "File saved", device);
    status["fileType"] = fileType;
    return status;
}

nlohmann::json AppStatus::identification() const {
    nlohmann::json status = message(STATUS_IDENTIFICATION, "Identification", "");
    status["release"] = buildinfo::release;
    status["build"] = buildinfo::build;
    status["commit"] = buildinfo::commit;
    status["nlohmann-json"] = versionText(NLOHMANN_JSON_VERSION_MAJOR, NLOHMANN_JSON_VERSION_MINOR,
                                          NLOHMANN_JSON_VERSION_PATCH);
    // Virtual call: only the global AppStatus subclass adds more keys here.
    addLibraryVersions(status);
    return status;
}

std::string compactJson(const nlohmann::json& value) {
    // Compact output (indent -1), non-ASCII kept as UTF-8 rather than escaped, and invalid UTF-8
    // replaced instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void emitStatus(const nlohmann::json& status, std::ostream& out) {
    // One write for the whole line: the acquisition threads' verbose USB dump goes to the same
    // stream, and a dump line must never land inside a status line.
    out << compactJson(status) + '\n';
    out.flush();
}

void emitStatus(const nlohmann::json& status) { emitStatus(status, std::cerr); }

bool checkError(const std::string& context, int code, const std::string& device) {
    if (code == 0) {
        return true;
    }
    // The device library writes its text for the code into this fixed buffer, limited to its size.
    char message[64];
    spectro::SpectroWrapper::getErrorMessage(code, message, sizeof message);
    const std::string line = context + ", " + std::to_string(code) + ": " + message;

    // Taken only after the text is built, so the console line and its status line stay together.
    std::lock_guard<std::mutex> lock(consoleMutex);
    std::cout << line << std::endl;
    emitStatus(AppStatus().message(STATUS_ERROR, line, device));
    return false;
}

}  // namespace quillfen

void AppStatus::addLibraryVersions(nlohmann::json& identification) const {
    identification["hdf5"] = quillfen::versionText(H5_VERS_MAJOR, H5_VERS_MINOR, H5_VERS_RELEASE);
    identification["spectro"] = spectro::libraryVersion();
}
