/*
 * Checks the two-stage handling of SIGINT and SIGTERM. After installAbortHandlers, the first
 * signal only sets the abort flag and a second one ends the process. After announceAbort, both
 * signals are back to their default action and the abort message has been printed.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "app/Abort.h"

namespace quillfen {
namespace {

// Passing a null new action reads the current disposition without changing it.
bool handledByDefault(int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

// In a child process each: the flag and the handlers belong to the whole process.
TEST(AbortDeathTest, TheFirstSignalAsksToStopAndTheSecondEndsAtOnce) {
    for (const int signal : {SIGINT, SIGTERM}) {
        // Exit codes 2, 3 and 4 tell which step went wrong; only death by the signal itself
        // passes.
        EXPECT_EXIT(
            {
                installAbortHandlers();
                if (abortRequested() || handledByDefault(signal)) std::_Exit(2);
                raise(signal);
                if (!abortRequested()) std::_Exit(3);
                raise(signal);
                std::_Exit(4);
            },
            ::testing::KilledBySignal(signal), "");
    }
}

TEST(AbortDeathTest, OnceAnnouncedEitherSignalEndsAtOnce) {
    EXPECT_EXIT(
        {
            installAbortHandlers();
            raise(SIGINT);
            announceAbort();
            if (!handledByDefault(SIGINT) || !handledByDefault(SIGTERM)) std::_Exit(2);
            raise(SIGTERM);
            std::_Exit(3);
        },
        ::testing::KilledBySignal(SIGTERM), "\"msg\":\"Aborted\"");
}

}  // namespace
}  // namespace quillfen
