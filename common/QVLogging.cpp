/*
 * Builds log lines in stack buffers and sends them to an open log file or, failing that, the
 * platform's system log. A call to `log` passes its arguments to `vlog`, which formats the
 * message, has `formatLine` add the prefix and origin, and hands the result to `write`.
 * `fileMutex_` guards `file_` and `stopped_`, which together decide where `write` sends a line.
 * Messages from the platform layer enter the same path through a hook installed during static
 * initialisation.
 */
#include "common/QVLogging.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/RealtimeCheck.h"
#include "common/ThreadCheck.h"
#include "common/ThreadFunctions.h"
#include "common/Utf8.h"
#include "platform/system/PlatformLog.h"
#include "platform/system/PlatformSystemLog.h"

namespace {

constexpr char kPrefix[] = "-- jvr: ";
constexpr size_t kPrefixBytes = sizeof kPrefix - 1;

// The file name without its folders.
char const* baseName(char const* path) {
  char const* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The message travels as an argument to "%s", so percent signs inside it are printed, not read as
// conversions.
void platformMessage(char const* message) { QVLogging::getInstance()->log(nullptr, 0, nullptr, "%s", message); }

// The platform layer sits below this library and cannot call it: it logs, and asks whether a
// wrong thread ends the process, through hooks installed here before main.
[[maybe_unused]] bool const platformHooksInstalled =
    (platform::installLogHooks(&platformMessage, &threadcheck::failFast), true);

}  // namespace

QVLogging::QVLogging() {
  // Unset, empty and exactly "0" leave mirroring off; any other value, even "false", turns it on.
  char const* mirror = std::getenv("VELMORANT_LOG_STDERR");
  mirrorToStderr_ = mirror != nullptr && mirror[0] != '\0' && std::strcmp(mirror, "0") != 0;
}

QVLogging* QVLogging::getInstance() {
  static QVLogging* instance = [] {
    auto* logger = new QVLogging();
    std::atexit(&QVLogging::shutdown);
    return logger;
  }();
  // Logs through `instance` directly: calling `getInstance` here would re-enter the initialisation
  // of `started`.
  static bool const started = (instance->log(nullptr, 0, nullptr, "log started"), true);
  (void)started;
  return instance;
}

void QVLogging::shutdown() {
  QVLogging* logger = getInstance();
  // Logged before the lock is taken, because `write` locks `fileMutex_` itself and the mutex is
  // not recursive.
  logger->log(nullptr, 0, nullptr, "~log stopped");
  std::lock_guard<std::mutex> lock(logger->fileMutex_);
  if (logger->file_ != nullptr) std::fclose(logger->file_);
  logger->file_ = nullptr;
  logger->stopped_ = true;
}

size_t QVLogging::formatLine(char* out, char const* file, int line, char const* function, char const* message,
                             size_t messageBytes) {
  std::memcpy(out, kPrefix, kPrefixBytes);
  size_t used = kPrefixBytes;
  // The 8-byte prefix and at most 3999 message bytes fill up to 4007 of the 4096, which leaves at
  // least 89 for the suffix and its terminator.
  size_t take = utf8::boundaryAtOrBefore(std::string_view(message, messageBytes), kMessageMaxBytes);
  std::memcpy(out + used, message, take);
  used += take;
  out[used] = '\0';
  if (file == nullptr || function == nullptr) return used;

  char threadName[128];
  getCurrentThreadName(threadName, sizeof threadName);
  char suffix[kLineBytes];
  if (threadName[0] != '\0')
    std::snprintf(suffix, sizeof suffix, " (%s:#%d, %s, thread:%s)", baseName(file), line, function, threadName);
  else
    std::snprintf(suffix, sizeof suffix, " (%s:#%d, %s, thread:%p)", baseName(file), line, function,
                  getCurrentThreadId());
  // A long message leaves less room: the suffix is cut, never the buffer overrun.
  used += utf8::copyBounded(out + used, kLineBytes - used, suffix);
  return used;
}

void QVLogging::vlog(char const* file, int line, char const* function, char const* format, va_list args) {
  rtcheck::noteForbiddenCall("log");
  if (format == nullptr) return;
  // A few bytes beyond the cap show whether the cut would land inside a UTF-8 sequence.
  char message[kMessageMaxBytes + 8];
  int n = std::vsnprintf(message, sizeof message, format, args);
  if (n < 0) return;
  // `vsnprintf` returns the length the whole text would have had: for 10000 bytes the buffer holds
  // 4006, and `formatLine` then cuts those to 3999 or slightly fewer.
  size_t messageBytes = std::min(static_cast<size_t>(n), sizeof message - 1);
  char out[kLineBytes];
  size_t length = formatLine(out, file, line, function, message, messageBytes);
  write(out, length);
}

void QVLogging::log(char const* file, int line, char const* function, char const* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(file, line, function, format, args);
  va_end(args);
}

void QVLogging::write(char const* line, size_t length) {
  if (mirrorToStderr_) {
    // `length` is at most 4095, so the line break, which replaces the terminator, still fits.
    char withBreak[kLineBytes + 1];
    std::memcpy(withBreak, line, length);
    withBreak[length] = '\n';
    std::fwrite(withBreak, 1, length + 1, stderr);
  }
  {
    std::lock_guard<std::mutex> lock(fileMutex_);
    if (file_ != nullptr && !stopped_) {
      std::fwrite(line, 1, length, file_);
      std::fputc('\n', file_);
      // Flushed per line, so that a line does not linger in the stdio buffer if the process dies.
      std::fflush(file_);
      return;
    }
  }
  platform::writeSystemLogLine(line);
}

bool QVLogging::openLogFile(char const* path) {
  // Opened before the current file is touched: when this fails, logging goes on where it went
  // before.
  FILE* f = path ? std::fopen(path, "a") : nullptr;
  if (f == nullptr) return false;
  std::lock_guard<std::mutex> lock(fileMutex_);
  if (file_ != nullptr) std::fclose(file_);
  file_ = f;
  return true;
}

void QVLogging::closeLogFile() {
  std::lock_guard<std::mutex> lock(fileMutex_);
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}
