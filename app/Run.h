#pragma once

#include <chrono>
#include <functional>

namespace quillfen {

// How the run lets the set-up units settle before arming them: given the wait, returns false
// as soon as a stop is asked for. By default the wall clock (waitUnlessAborted); a simulator
// whose units live on a clock of their own passes a wait on that clock, so that a simulated
// settling costs no real time.
using SettleWait = std::function<bool(std::chrono::milliseconds)>;

// The whole program: one shot from the command line to "Finished". Returns the exit code.
int run(int argc, char** argv, const SettleWait& settle = {});

}  // namespace quillfen
