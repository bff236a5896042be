/*
 * Formats a message into a fixed stack buffer and passes it to the installed sink, or to the
 * system log while there is none. The hooks are atomics, so any thread may read them.
 */
#include "platform/system/PlatformLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/system/PlatformSystemLog.h"

namespace platform {

namespace {

constexpr size_t kMessageBytes = 4000;

std::atomic<LogSink> installedSink{nullptr};
std::atomic<FailFastQuery> installedFailFast{nullptr};

}  // namespace

void installLogHooks(LogSink sink, FailFastQuery failFast) {
  installedSink.store(sink);
  installedFailFast.store(failFast);
}

void logMessage(char const* format, ...) {
  char message[kMessageBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // Loaded once, so the pointer tested is the pointer called.
  if (LogSink sink = installedSink.load()) {
    sink(message);
  } else {
    writeSystemLogLine((std::string("-- jvr: ") + message).c_str());
  }
}

bool failFastOnWrongThread() {
  FailFastQuery const query = installedFailFast.load();
  return query != nullptr && query();
}

}  // namespace platform
