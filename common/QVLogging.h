// QVLogging: the process's single logger. Any thread may log at any time; each line is built
// in its own stack buffer and written with one call, so lines never interleave. Lines go to
// the system log, or to a log file once one is opened (tests, debugging). Setting
// VELMORANT_LOG_STDERR=1 in the environment also mirrors every line to standard error.
//
// The logger is created on first use and shut down at process exit; lines logged after that
// (static destructors) go straight to the system log.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <mutex>

class QVLogging {
 public:
  static constexpr size_t kLineBytes = 4096;
  static constexpr size_t kMessageMaxBytes = 3999;

  static QVLogging* getInstance();

  // Formats one line: "-- jvr: " + message (at most 3999 bytes) + where it came from when
  // both file and function are given. "%s" takes a zero-terminated byte string.
  void log(char const* file, int line, char const* function, char const* format, ...)
      __attribute__((format(printf, 5, 6)));
  void vlog(char const* file, int line, char const* function, char const* format, va_list args)
      __attribute__((format(printf, 5, 0)));

  // Sends lines to this file (appended, one line each, flushed) instead of the system log.
  bool openLogFile(char const* path);
  void closeLogFile();

  // Builds a line as log() would; returns its length. `out` holds kLineBytes.
  static size_t formatLine(char* out, char const* file, int line, char const* function, char const* message,
                           size_t messageBytes);

 private:
  QVLogging();
  ~QVLogging() = delete;  // never freed, so that logging during static destruction stays safe
  static void shutdown();
  void write(char const* line, size_t length);

  std::mutex fileMutex_;
  FILE* file_ = nullptr;
  bool mirrorToStderr_ = false;
  bool stopped_ = false;  // set at exit, under fileMutex_
};

#define QVLOG(...) QVLogging::getInstance()->log(nullptr, 0, nullptr, __VA_ARGS__)
#define QVLOG_AT(...) QVLogging::getInstance()->log(__FILE__, __LINE__, __func__, __VA_ARGS__)
