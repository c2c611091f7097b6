/*
 * Runs the program under test in a ShotFolder and turns its output into a Shot. runShot starts
 * quillfen-sim with the bench path in QUILLFEN_SIM_BENCH. The USB runners start quillfen-usbemu
 * with the bench file, "--", and then the program and its arguments. runOn picks between the two
 * by throughLibusb. Every runner except runToolOnUsb, which returns the raw run, passes its result
 * through collect. collect splits standard output into lines and parses each standard error line
 * as a JSON status. ShotFolder wraps a temporary directory that holds bench.json, config.json and
 * the files the program writes.
 */
#include "ShotRun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/BuildPaths.h"
#include "support/Subprocess.h"

namespace quillfen::shots {

namespace {

// Generous: a shot under ThreadSanitizer on a loaded machine is many times slower, and the
// production program waits its settle time (up to ten seconds) in wall time.
constexpr std::chrono::seconds SHOT_TIME_LIMIT{150};

// `arguments` is read only to tell whether the run was verbose. A line is accepted as a status
// only when it is a JSON object with st, msg, device and an integer time. Any other line is either
// kept as a dump line or reported as a failure.
Shot collect(const testing::ProgramRun& run, const std::vector<std::string>& arguments) {
    // With -v the USB transfer dump shares standard error with the status lines.
    const bool verbose = std::find(arguments.begin(), arguments.end(), "-v") != arguments.end();
    Shot shot;
    shot.exitCode = run.exitCode;
    shot.killedBy = run.killedBy;
    shot.timedOut = run.timedOut;
    shot.out = run.out;
    shot.outLines = testing::lines(run.out);
    for (const std::string& line : testing::lines(run.err)) {
        // Standard error carries status lines only: anything else is a fault of its own.
        const auto status = nlohmann::json::parse(line, nullptr, false);
        // A status whose time is a float or a text is treated like a foreign line, not a status.
        if (!status.is_object() || !status.contains("st") || !status.contains("msg") ||
            !status.contains("device") || !status.contains("time") ||
            !status["time"].is_number_integer()) {
            // In a verbose run, foreign lines are kept in their order. Otherwise each one adds a
            // non-fatal failure and collection goes on with the next line.
            if (verbose)
                shot.dumpLines.push_back(line);
            else
                ADD_FAILURE() << "not a status line on standard error: " << line;
            continue;
        }
        // statusObjects and statuses each gain one entry per accepted line, so index i in both
        // refers to the same status line.
        shot.statusObjects.push_back(status);
        shot.statuses.emplace_back(status["st"].get<int>(), status["msg"].get<std::string>(),
                                   status["device"].get<std::string>());
    }
    // The check is non-fatal, so a timed-out shot is still returned with whatever was gathered,
    // and standard output goes into the message to show how far it got.
    EXPECT_FALSE(shot.timedOut) << "the shot did not end in time:\n" << run.out;
    return shot;
}

}  // namespace

void ShotFolder::writeBench(const std::string& jsonText) const {
    dir.write("bench.json", jsonText);
}

void ShotFolder::writeConfiguration(const std::string& jsonText) const {
    dir.write("config.json", jsonText);
}

void ShotFolder::makeFolder(const std::string& name) const {
    // create_directories also makes missing parents, and it does nothing when the folder already
    // exists.
    std::filesystem::create_directories(dir.path() / name);
}

bool ShotFolder::exists(const std::string& name) const {
    return std::filesystem::exists(dir.path() / name);
}

// Lists only the regular files directly inside the folder, not those of subfolders.
// directory_iterator throws when the folder does not exist.
std::vector<std::string> ShotFolder::files(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / folder)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    // Sorting gives callers a fixed order to compare against, whatever order the directory yields.
    std::sort(names.begin(), names.end());
    return names;
}

Shot runShot(const ShotFolder& folder, const std::vector<std::string>& arguments,
             const std::vector<testing::Interruption>& interruptions,
             const std::map<std::string, std::string>& environment) {
    // The caller's map is copied and left untouched. Any QUILLFEN_SIM_BENCH the caller gave is
    // overwritten with the folder's own bench.
    std::map<std::string, std::string> variables = environment;
    variables["QUILLFEN_SIM_BENCH"] = folder.file("bench.json");
    // The program runs with the folder as its working directory, so relative names such as
    // config.json or h.h5 in the arguments resolve there.
    return collect(testing::runProgram(build_paths::quillfenSim, arguments, folder.path(),
                                       variables, "", SHOT_TIME_LIMIT, interruptions),
                   arguments);
}

#ifdef QUILLFEN_HAS_USBEMU
Shot runShotOnUsb(const ShotFolder& folder, const std::vector<std::string>& arguments,
                  const std::vector<testing::Interruption>& interruptions,
                  const std::map<std::string, std::string>& environment) {
    // For example, {"-a", "-i", "config.json"} becomes {bench path, "--", quillfen, "-a", "-i",
    // "config.json"}. collect still gets only the program's own arguments, so -v is looked for
    // there.
    std::vector<std::string> command{folder.file("bench.json"), "--", build_paths::quillfen};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The production program reads no bench variable; it is removed so nothing can lean on it.
    std::map<std::string, std::string> variables = environment;
    // The variable is set to an empty value, whatever the caller passed for it.
    variables["QUILLFEN_SIM_BENCH"] = "";
    return collect(testing::runProgram(build_paths::quillfenUsbemu, command, folder.path(),
                                       variables, "", SHOT_TIME_LIMIT, interruptions),
                   arguments);
}

testing::ProgramRun runToolOnUsb(const ShotFolder& folder, const std::string& program,
                                 const std::vector<std::string>& arguments) {
    std::vector<std::string> command{folder.file("bench.json"), "--", program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // No time limit, interruptions or extra variables are passed. The raw ProgramRun is returned,
    // so standard error is not checked for status lines.
    return testing::runProgram(build_paths::quillfenUsbemu, command, folder.path());
}

Shot runShotOnUsbAsNobody(const ShotFolder& folder, const std::vector<std::string>& arguments) {
    // Opening the folder to every user lets the lowered user write its files there. The
    // permissions are not restored afterwards.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    // setpriv takes uid and gid 65534 and clears the supplementary groups before starting
    // quillfen. The second "--" ends setpriv's own options.
    std::vector<std::string> command{folder.file("bench.json"),
                                     "--",
                                     "setpriv",
                                     "--reuid=65534",
                                     "--regid=65534",
                                     "--clear-groups",
                                     "--",
                                     build_paths::quillfen};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The only environment entry is the emptied bench variable, and there are no interruptions.
    return collect(testing::runProgram(build_paths::quillfenUsbemu, command, folder.path(),
                                       {{"QUILLFEN_SIM_BENCH", ""}}, "", SHOT_TIME_LIMIT, {}),
                   arguments);
}
#endif

// Only an effective user id of 0 counts; any other id gives false.
bool canRunAsNobody() { return geteuid() == 0; }

Shot runOn(const ShotFolder& folder, const std::vector<std::string>& arguments, bool throughLibusb,
           const std::vector<testing::Interruption>& interruptions,
           const std::map<std::string, std::string>& environment) {
#ifdef QUILLFEN_HAS_USBEMU
    // When the bus was built, a libusb request returns here, and the simulator call below is never
    // reached.
    if (throughLibusb) return runShotOnUsb(folder, arguments, interruptions, environment);
#else
    // Without the bus, a libusb request records a non-fatal failure and then falls through, so the
    // test still runs on quillfen-sim.
    EXPECT_FALSE(throughLibusb) << "built without the emulated USB bus";
#endif
    return runShot(folder, arguments, interruptions, environment);
}

std::string backendName(bool throughLibusb) {
    return throughLibusb ? "ThroughLibusb" : "OnSimulator";
}

std::vector<Status> statusesWithCode(const Shot& shot, int code) {
    std::vector<Status> found;
    for (const Status& status : shot.statuses) {
        // Element 0 of a Status is the "st" code.
        if (std::get<0>(status) == code) found.push_back(status);
    }
    return found;
}

}  // namespace quillfen::shots
