#include "app/Wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace quillfen {

namespace {

// Made before main, so that the signal handler never has to make it.
const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

}  // namespace

void wakeMainThread() {
    if (wakeFd < 0) return;
    const std::uint64_t one = 1;
    // A full counter already holds a wake-up: nothing is lost when this write fails.
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
}

void waitForWakeup(std::chrono::milliseconds longest) {
    if (wakeFd < 0) {
        // Without the event the looks come at least every 20 ms.
        std::this_thread::sleep_for(std::min(longest, std::chrono::milliseconds(20)));
        return;
    }
    pollfd watched{wakeFd, POLLIN, 0};
    const int timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(
        0, std::min<std::chrono::milliseconds::rep>(longest.count(), 1 << 30)));
    if (poll(&watched, 1, timeout) > 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t taken = read(wakeFd, &count, sizeof count);
    }
}

}  // namespace quillfen
