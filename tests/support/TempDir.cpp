/*
 * Makes a uniquely named folder under the system's temporary path, and reads and writes whole
 * files as raw bytes.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmorant-test-XXXXXX").string();
  // Replaces the X's in place, so `pattern` then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Failures go to `ec`, since an exception leaving a destructor ends the process.
  std::filesystem::remove_all(path_, ec);
}

std::string readFileText(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFileText(std::string const& path, std::string const& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}
