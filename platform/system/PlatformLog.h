// How platform code logs without depending on the layers above it: the application's logger
// installs itself here at start-up (common/QVLogging.cpp), and so does its wrong-thread policy.
// Before that, or in a program without the logger, lines go to the system log and a wrong
// thread is only reported. Any thread; the hooks are set once, before main.
#pragma once

namespace platform {

// Takes one message (no prefix, no newline); the sink adds its own line framing.
using LogSink = void (*)(char const* message);
// True when a call on the wrong thread should end the process (debug builds, tests).
using FailFastQuery = bool (*)();

void installLogHooks(LogSink sink, FailFastQuery failFast);

// printf-style; the message is cut at 3999 bytes, as the application's logger cuts it.
void logMessage(char const* format, ...) __attribute__((format(printf, 1, 2)));
bool failFastOnWrongThread();

}  // namespace platform

#define PLATFORM_LOG(...) ::platform::logMessage(__VA_ARGS__)
