#pragma once

namespace quillfen {

// SIGINT and SIGTERM ask the run to stop: the handler only sets a flag and wakes the main
// thread (a write to its wake-up event), which reads the flag at once. A second signal ends the
// process at once (the handler is reset after the first one).
void installAbortHandlers();

// True once a stop was asked for.
bool abortRequested();

// Tells the console and the control system, once, that the run stops, and lets any further
// SIGINT or SIGTERM end the process at once. Main thread only.
void announceAbort();

// Waits `milliseconds`, but returns (false) as soon as a stop is asked for.
bool waitUnlessAborted(unsigned int milliseconds);

}  // namespace quillfen
