/*
 * Keeps a process-wide scratch folder on disk and offers helpers to fill, read, list and empty
 * folders. The first call to scratchFolder() creates the folder and registers its removal, and
 * writeInput() builds its paths on it. Setup and write errors end the process through fail(),
 * while reading, listing and clearing carry on with whatever they could reach.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "common/QVLogging.h"

namespace fs = std::filesystem;

namespace {

// Millions of runs would otherwise each put a line into the system log.
struct QuietLog {
  QuietLog() {
    if (std::getenv("VELMORANT_FUZZ_LOG") == nullptr) QVLogging::getInstance()->openLogFile("/dev/null");
  }
} const quietLog;

// Registered only once the folder exists, so the call to scratchFolder() here just fetches the
// stored path.
void removeScratch() {
  std::error_code ignored;
  fs::remove_all(fuzz::scratchFolder(), ignored);
}

}  // namespace

namespace fuzz {

std::string const& scratchFolder() {
  // Never freed: the exit handler that removes the folder runs after static destructors.
  static std::string const* folder = [] {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "velmorant-fuzz-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp", __FILE__, __LINE__, pattern);
    auto* made = new std::string(pattern + "/");
    std::atexit(removeScratch);
    return made;
  }();
  return *folder;
}

std::string writeInput(std::string_view name, uint8_t const* data, size_t size) {
  std::string path = scratchFolder() + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so a late write error, such as a full disk, shows up in the test
  // below.
  out.close();
  if (!out) fail("writing the input", __FILE__, __LINE__, path);
  return path;
}

std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string listTree(std::string const& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = fs::relative(it->path(), folder, ec).string();
    // Links are tested first because is_directory() follows them and would mark a link to a folder
    // with "/".
    if (it->is_symlink(ec)) name += " -> link";
    else if (it->is_directory(ec)) name += "/";
    names.push_back(name);
  }
  // Directory order is unspecified; sorting makes two listings of the same tree compare equal.
  std::sort(names.begin(), names.end());
  std::string text;
  for (std::string const& n : names) text += n + "\n";
  return text;
}

void emptyFolder(std::string const& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

void fail(char const* what, char const* file, int line, std::string const& detail) {
  std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n%s\n", file, line, what, detail.c_str());
  std::fflush(stderr);
  // abort() skips exit handlers, so the scratch folder stays on disk after a failed check.
  std::abort();
}

}  // namespace fuzz
