// The termination signals (SIGTERM, SIGINT, SIGHUP) turned into an ordinary call on a
// watcher thread, which hands the work to the main loop. Only the first signal calls it;
// later ones are counted and dropped, so a second Ctrl+C never starts a second shutdown.
//
// The install blocks the three on the calling thread, so every thread started afterwards
// blocks them too; they stay pending for the process and the watcher reads them from a
// signal descriptor. No signal handler runs for them then. A handler ran on whichever thread
// the kernel picked, and under ThreadSanitizer only once that thread's current blocking call
// had returned: when the kernel picked the watcher, waiting in a read for the handler's own
// byte, the close never came. A handler is still installed for a thread that does not block
// them (one a library started before the install, or that unblocked them): it only writes the
// signal to a pipe the watcher also reads. Programs the process starts get them unblocked,
// whether started through fork() and exec or posix_spawn (this library's posix_spawn,
// posix_spawnp and exec calls take the C library's place in the whole process, the toolkit's
// libraries included), so that a SIGTERM sent to them (or to the daemons they start) ends them.
//
// Install once, on the main thread, before other threads start. The watcher (named
// "signals") lives until the process ends.
#pragma once

#include <functional>

namespace platform {

// `onSignal` runs on the watcher thread with the signal number. False, logged, when the
// pipe, the handlers or the thread cannot be set up.
bool installTerminationSignals(std::function<void(int signal)> onSignal);

}  // namespace platform
