#include "app/Abort.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>

#include "app/AppStatus.h"
#include "app/Wakeup.h"

namespace quillfen {

namespace {

// Set from the signal handler: it must be lock-free to be safe there.
std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void askToStop(int) {
    stopAsked.store(true);
    wakeMainThread();
}

}  // namespace

void installAbortHandlers() {
    struct sigaction action {};
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // the second signal takes its default action: the end
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool abortRequested() { return stopAsked.load(); }

void announceAbort() {
    static bool announced = false;
    if (announced) return;
    announced = true;
    // The other signal's handler is still in place: from now on either one ends at once.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    std::lock_guard<std::mutex> lock(consoleMutex);
    std::cout << "Aborted: the spectrometers stop, keep what they took and are closed."
              << std::endl;
    emitStatus(AppStatus().error("Aborted"));
}

bool waitUnlessAborted(unsigned int milliseconds) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!abortRequested()) {
        const auto now = steady_clock::now();
        if (now >= deadline) return true;
        // Rounded up, so that the last wait does not end just short of the deadline.
        waitForWakeup(ceil<std::chrono::milliseconds>(deadline - now));
    }
    return false;
}

}  // namespace quillfen
