/*
 * Runs a program as a child process, with standard input read from a file and standard output and
 * error written to files in a new folder under /tmp. The parent polls every 5 ms for the child's
 * end. Between polls it re-reads the error file to time each interruption in turn, and it kills
 * the child once the deadline passes. After the child ends, both output files are read back and
 * the folder is removed. `lines` splits such output for comparison.
 */
#include "support/Subprocess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace quillfen::testing {

namespace {

// Reads the whole file as bytes, so a file with nothing in it gives empty text.
std::string slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory,
                      const std::map<std::string, std::string>& environment,
                      const std::string& input, std::chrono::seconds timeout,
                      const std::vector<Interruption>& interruptions) {
    // mkdtemp fills in the XXXXXX in place. If it fails, the run is the default one: exit code -1,
    // no signal, not timed out, and empty outputs.
    char folder[] = "/tmp/quillfen-run-XXXXXX";
    if (mkdtemp(folder) == nullptr) return {};
    const std::string inPath = std::string(folder) + "/in";
    const std::string outPath = std::string(folder) + "/out";
    const std::string errPath = std::string(folder) + "/err";
    // The whole input is written before the child starts, so the child reads it and then reaches
    // end of input.
    std::ofstream(inPath, std::ios::binary) << input;

    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers point into argvText, which is not resized after this, so they stay valid up to
    // execv.
    for (std::string& argument : argvText) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // If fork fails, child is -1. The wait loop then never runs and ended stays 0, so the run
    // keeps exit code -1 and gets whatever the output files hold.
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Any failed redirection or chdir ends the child with 127, the same code a failed execv
        // gives. The caller sees both as exit code 127.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(workingDirectory.c_str()) != 0)
            _exit(127);
        // The environment changes happen only in the child, so the test process keeps its own
        // environment.
        for (const auto& [name, value] : environment) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        // execv does not search PATH, so `program` must be a path to the file.
        execv(argv[0], argv.data());
        _exit(127);
    }
    ProgramRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pid_t ended = 0;
    std::size_t nextInterruption = 0;
    std::optional<std::chrono::steady_clock::time_point> interruptAt;
    while (child > 0 && (ended = waitpid(child, &status, WNOHANG)) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (nextInterruption < interruptions.size()) {
            const Interruption& next = interruptions[nextInterruption];
            // An interruption's timer starts at the first poll whose error text holds its string.
            // The next interruption is not looked at until this one is sent. For example, with
            // `after` at 200 ms, the signal goes out at the first poll 200 ms or more after the
            // text appeared.
            if (!interruptAt && slurp(errPath).find(next.whenErrorHolds) != std::string::npos)
                interruptAt = now + next.after;
            if (interruptAt && now >= *interruptAt) {
                kill(child, next.signal);
                ++nextInterruption;
                interruptAt.reset();
            }
        }
        if (now > deadline) {
            // The child is reaped here, but ended stays 0. A timed-out run therefore reports exit
            // code -1 and killedBy 0, and only timedOut tells what happened.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (ended == child && WIFSIGNALED(status)) run.killedBy = WTERMSIG(status);
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    std::filesystem::remove_all(folder);
    return run;
}

// getline drops each '\n'. A last line without one is still kept, and a final '\n' adds no empty
// line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

}  // namespace quillfen::testing
