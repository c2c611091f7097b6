#pragma once

#include <cstddef>

namespace quillfen {

// The real-time priority of an acquisition thread: modest, above every normal thread and below
// the system's own real-time work (interrupt threads run at 50).
inline constexpr int ACQUISITION_FIFO_PRIORITY = 10;

// The scheduler calls an acquisition thread makes for itself, so that a test can refuse them.
// Each returns 0 or an errno value.
struct SchedulerCalls {
    int (*setFifo)(int priority);
    int (*getNice)(int* nice);
    int (*setNice)(int nice);
};

// This thread's own calls to the system.
const SchedulerCalls& systemScheduler();

enum class ThreadPriority { RealTime, RaisedNice, Unchanged };

// Asks for SCHED_FIFO at ACQUISITION_FIFO_PRIORITY, which the system grants a process with
// CAP_SYS_NICE or an RLIMIT_RTPRIO that allows it; otherwise one nice step up, as far as the
// process may go; otherwise nothing. Silent either way: a shot runs the same without it.
ThreadPriority raiseAcquisitionThreadPriority(const SchedulerCalls& calls = systemScheduler());

// Locks the pages of a buffer in memory where the system permits it (CAP_IPC_LOCK, or an
// RLIMIT_MEMLOCK large enough), so that a burst never waits for a page of its buffers that was
// swapped out; unlockFromMemory undoes it. Only the buffers: locking every mapping of the
// process (mlockall) would also fault in what is only reserved, such as a sanitizer's shadow
// memory. Silent when refused; returns whether the pages are locked.
bool lockInMemory(const void* data, std::size_t bytes);
void unlockFromMemory(const void* data, std::size_t bytes);

}  // namespace quillfen
