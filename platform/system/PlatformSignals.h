// The termination signals (SIGTERM, SIGINT, SIGHUP) turned into an ordinary call on a
// watcher thread, through a self-pipe: the handler only writes one byte, which is all a
// signal handler may safely do; the watcher reads it and calls the owner's function, which
// hands the work to the main loop. Only the first signal calls it; later ones are counted
// and dropped, so a second Ctrl+C never starts a second shutdown.
//
// Install once, on the main thread, before other threads start. The watcher lives until
// the process ends.
#pragma once

#include <functional>

namespace platform {

// `onSignal` runs on the watcher thread with the signal number. False, logged, when the
// pipe, the handlers or the thread cannot be set up.
bool installTerminationSignals(std::function<void(int signal)> onSignal);

}  // namespace platform
