/*
 * Raises the calling thread's priority, first to SCHED_FIFO and otherwise by one nice step,
 * through a table of scheduler calls that a test can replace, and locks or unlocks a buffer's
 * pages in memory.
 */
#include "app/RealtimePriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace quillfen {

namespace {

int setFifo(int priority) {
    sched_param parameters{};
    parameters.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
}

// The nice value is per thread on Linux: the thread's own id, not the process's.
id_t thisThread() { return static_cast<id_t>(syscall(SYS_gettid)); }

int getNice(int* nice) {
    // getpriority may legitimately return -1, so only a reset errno tells a failure apart.
    errno = 0;
    *nice = getpriority(PRIO_PROCESS, thisThread());
    return errno;
}

int setNice(int nice) { return setpriority(PRIO_PROCESS, thisThread(), nice) == 0 ? 0 : errno; }

}  // namespace

const SchedulerCalls& systemScheduler() {
    // Built once on first use; every caller shares this one table.
    static const SchedulerCalls calls{setFifo, getNice, setNice};
    return calls;
}

ThreadPriority raiseAcquisitionThreadPriority(const SchedulerCalls& calls) {
    if (calls.setFifo(ACQUISITION_FIFO_PRIORITY) == 0) return ThreadPriority::RealTime;
    int nice = 0;
    if (calls.getNice(&nice) != 0) return ThreadPriority::Unchanged;
    // A lower nice is a higher priority: nice 0 becomes -1.
    return calls.setNice(nice - 1) == 0 ? ThreadPriority::RaisedNice : ThreadPriority::Unchanged;
}

bool lockInMemory(const void* data, std::size_t bytes) {
    // An empty buffer counts as locked without calling mlock.
    return bytes == 0 || mlock(data, bytes) == 0;
}

void unlockFromMemory(const void* data, std::size_t bytes) {
    if (bytes > 0) munlock(data, bytes);
}

}  // namespace quillfen
