// quillfen-usbemu BENCH -- PROGRAM [ARGS...]: runs PROGRAM on an emulated USB bus that holds
// the bench's simulated units, so that an unmodified program reaches them through its real
// USB library. Returns PROGRAM's exit code (128 + the signal when it was killed by one).
// SIGINT and SIGTERM sent to this process are passed on to PROGRAM, which decides how to end;
// the bus stays until PROGRAM has ended. (A terminal's Ctrl-C reaches PROGRAM by itself.)
// A unit that PROGRAM still held when it ended is named on standard error.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/BenchConfig.h"
#include "sim/SimBench.h"
#include "sim/usbemu/BenchOnBus.h"
#include "sim/usbemu/EmulatedBus.h"
#include "sim/usbemu/UsbfsRequests.h"

namespace {

constexpr int usageError = 2;

// The signal sent by another process that is still to be passed on, or 0.
std::atomic<int> signalToPass{0};

extern "C" void keepSignal(int number, siginfo_t* info, void*) {
    // A terminal sends its signal to the whole foreground group, PROGRAM included.
    if (info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE))
        signalToPass.store(number);
}

void passSignalsOn() {
    struct sigaction action {};
    action.sa_sigaction = keepSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void prependToVariable(const char* name, const std::string& value, const char* separator) {
    std::string combined = value;
    if (const char* existing = std::getenv(name); existing != nullptr && *existing != '\0')
        combined += separator + std::string(existing);
    setenv(name, combined.c_str(), 1);
}

// A program should release every unit it opened before it ends; one that did not is named,
// once the files it left open are closed (which the kernel does at its end).
void reportUnitsLeftClaimed() {
    using namespace spectro::sim;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (openUsbfsSessions() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const std::string& unit : takeUnitsLeftClaimed())
        std::cerr << "quillfen-usbemu: the program ended with " << unit
                  << " still claimed: it never released it" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace spectro::sim;
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::cerr << "usage: quillfen-usbemu BENCH -- PROGRAM [ARGS...]" << std::endl;
        return usageError;
    }
    BenchConfig config;
    try {
        config = readBenchFile(argv[1]);
    } catch (const BenchError& error) {
        std::cerr << "quillfen-usbemu: cannot use the bench " << argv[1] << ": " << error.what()
                  << std::endl;
        return usageError;
    }

    // The bench closes its units when it goes, so it goes after the bus.
    std::unique_ptr<SimBench> bench;
    std::unique_ptr<EmulatedBus> bus;
    try {
        bench = std::make_unique<SimBench>(config);
        bus = std::make_unique<EmulatedBus>();
        plugBenchIn(*bench, *bus);
    } catch (const std::exception& error) {
        std::cerr << "quillfen-usbemu: " << error.what() << std::endl;
        return usageError;
    }

    const pid_t child = fork();
    if (child < 0) {
        std::perror("quillfen-usbemu: cannot start the program");
        return usageError;
    }
    if (child == 0) {
        // The bus lives in this process; the program finds it through UMOCKDEV_DIR (set by the
        // bus) and the preload library. AddressSanitizer builds would refuse the library
        // coming first in the preload list.
        prependToVariable("LD_PRELOAD", "libumockdev-preload.so.0", ":");
        prependToVariable("ASAN_OPTIONS", "verify_asan_link_order=0", ":");
        execvp(argv[3], argv + 3);
        std::perror("quillfen-usbemu: cannot run the program");
        _exit(127);
    }

    passSignalsOn();
    int status = 0;
    for (;;) {
        if (const int number = signalToPass.exchange(0); number != 0) kill(child, number);
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if (ended < 0) {
            std::perror("quillfen-usbemu: lost the program");
            return usageError;
        }
        bus->removeUnplugged();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reportUnitsLeftClaimed();
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return usageError;
}
