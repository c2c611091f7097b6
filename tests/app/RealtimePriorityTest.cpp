/*
 * Checks raiseAcquisitionThreadPriority against scripted scheduler calls. The three fakes log each
 * request in one global Scheduler and return the result codes a case sets, so each case checks
 * both the priority reported and the exact order of requests.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/RealtimePriority.h"

// An acquisition thread asks for a real-time priority and takes a nice step where that is
// refused; the scheduler calls are replaced by ones that grant or refuse as a case says.

namespace quillfen {
namespace {

// Each result field is the code the matching fake returns, 0 to grant and an errno value to
// refuse; nice is the value the get call reports.
struct Scheduler {
    int fifoResult = 0;
    int getNiceResult = 0;
    int setNiceResult = 0;
    int nice = 0;
    std::vector<std::string> calls;
};
// Global so the fakes can reach it without captures; assigning a whole case to it also clears the
// call log.
Scheduler scheduler;

const SchedulerCalls fakeCalls{
    [](int priority) {
        scheduler.calls.push_back("fifo " + std::to_string(priority));
        return scheduler.fifoResult;
    },
    [](int* nice) {
        scheduler.calls.push_back("get nice");
        *nice = scheduler.nice;
        return scheduler.getNiceResult;
    },
    [](int nice) {
        scheduler.calls.push_back("set nice " + std::to_string(nice));
        return scheduler.setNiceResult;
    },
};

TEST(RealtimePriority, RealTimeWhereGrantedElseANiceStepElseNothing) {
    struct Case {
        const char* name;
        Scheduler scheduler;
        ThreadPriority priority;
        std::vector<std::string> calls;
    };
    // FIFO is always asked at priority 10 first; after a refusal the nice value is read and
    // lowered by one step (5 to 4, 0 to -1), and a failed read skips the set call.
    const Case cases[] = {
        {"real time granted", {0, 0, 0, 0, {}}, ThreadPriority::RealTime, {"fifo 10"}},
        {"refused, nice step taken",
         {EPERM, 0, 0, 5, {}},
         ThreadPriority::RaisedNice,
         {"fifo 10", "get nice", "set nice 4"}},
        {"refused, nice step refused too",
         {EPERM, 0, EACCES, 0, {}},
         ThreadPriority::Unchanged,
         {"fifo 10", "get nice", "set nice -1"}},
        {"refused, nice unknown",
         {EPERM, ESRCH, 0, 0, {}},
         ThreadPriority::Unchanged,
         {"fifo 10", "get nice"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scheduler = c.scheduler;
        EXPECT_EQ(raiseAcquisitionThreadPriority(fakeCalls), c.priority);
        EXPECT_EQ(scheduler.calls, c.calls);
    }
}

}  // namespace
}  // namespace quillfen
