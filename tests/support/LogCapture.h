// Sends the process log to a file of the test's own while the object lives, and counts lines.
#pragma once

#include <string>

#include "common/QVLogging.h"
#include "tests/support/TempDir.h"

class LogCapture {
 public:
  LogCapture() : path_(dir_.file("log.txt")) { QVLogging::getInstance()->openLogFile(path_.c_str()); }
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

 private:
  TempDir dir_;
  std::string path_;
};
