#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/Wakeup.h"

// The main thread's wake-up. A wait that is not woken lasts its whole longest time, ten
// minutes here, which the test's time limit turns into a failure.

namespace quillfen {
namespace {

constexpr std::chrono::minutes NEVER_ON_ITS_OWN{10};

TEST(Wakeup, AWakeUpThatCameBeforeTheWaitIsKeptForIt) {
    wakeMainThread();
    wakeMainThread();
    waitForWakeup(NEVER_ON_ITS_OWN);
}

TEST(Wakeup, AnotherThreadWakesAWaitInProgress) {
    for (int round = 0; round < 3; ++round) {
        std::thread waker([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            wakeMainThread();
        });
        waitForWakeup(NEVER_ON_ITS_OWN);
        waker.join();
    }
}

}  // namespace
}  // namespace quillfen
