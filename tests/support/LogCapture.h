// Sends the process log to a file of the test's own while the object lives, and counts lines.
#pragma once

#include <string>

#include "common/QVLogging.h"
#include "tests/support/TempDir.h"

class LogCapture {
 public:
  LogCapture() : path_(dir_.file("log.txt")) { QVLogging::getInstance()->openLogFile(path_.c_str()); }
  // For tests that keep their files in a folder of their own: the log still goes to its own.
  explicit LogCapture(TempDir const&) : LogCapture() {}
  ~LogCapture() { QVLogging::getInstance()->closeLogFile(); }
  LogCapture(LogCapture const&) = delete;
  LogCapture& operator=(LogCapture const&) = delete;

  std::string text() const { return readFileText(path_); }
  // Lines that contain `part`.
  int lines(std::string const& part) const {
    std::string const all = text();
    int count = 0;
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, all.find('\n', at)))
      ++count;
    return count;
  }
  // Occurrences of `what`, however many a line holds.
  int count(std::string const& what) const {
    std::string const all = text();
    int n = 0;
    for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + what.size())) ++n;
    return n;
  }

 private:
  TempDir dir_;
  std::string path_;
};
