// The operating system's log (syslog: the journal or rsyslog), which adds its own time stamp
// and process tag. Safe from any thread and at any time, including after static destruction.
#pragma once

namespace platform {

// Hands one complete line to the system log under the product's ident.
void writeSystemLogLine(char const* line);

}  // namespace platform
