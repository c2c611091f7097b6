#pragma once

#include <chrono>

namespace quillfen {

// Wakes the main thread from its waits between looks at the acquisition threads: an acquisition
// thread calls it after it changed its state, the signal handler after a stop was asked for.
// Safe in a signal handler and from any thread. A wake-up that comes while the main thread is
// not waiting is kept for its next wait, so none is lost between a look and the wait after it.
void wakeMainThread();

// Waits until woken or until `longest` has passed, and takes every wake-up that came.
void waitForWakeup(std::chrono::milliseconds longest);

}  // namespace quillfen
