/*
 * Builds paths from two folders fixed at compile time, and compares golden files byte for byte,
 * keeping a copy of output that differs.
 */
#include "tests/support/TestPaths.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testpaths {

std::string dataDir() { return VELMORANT_SOURCE_DIR "/tests/data"; }

std::string builtResources() { return VELMORANT_BINARY_DIR "/resources"; }

std::string executable() { return VELMORANT_BINARY_DIR "/velmorant"; }

std::string outputDir() {
  std::string const dir = VELMORANT_BINARY_DIR "/tests/test-output";
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

std::string differenceFromGolden(std::string const& golden, std::string const& actual) {
  std::ifstream in(golden, std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  // Without the test of `in`, a missing golden file would read as empty and match an empty
  // `actual`.
  if (in && expected.str() == actual) return {};
  std::filesystem::path const relative = std::filesystem::path(golden).lexically_relative(dataDir());
  // A relative path starting with ".." would climb out of the output folder, so such a file keeps
  // only its name.
  bool const underData = !relative.empty() && *relative.begin() != "..";
  std::filesystem::path out = std::filesystem::path(outputDir()) / (underData ? relative : relative.filename());
  out += ".actual";
  std::error_code ignored;
  std::filesystem::create_directories(out.parent_path(), ignored);
  std::ofstream(out, std::ios::binary) << actual;
  return out.string();
}

}  // namespace testpaths
