// What every fuzz target shares: a private scratch folder for the readers that only take a
// path, quiet logging (a broken file logs on every run), and a check that stops the process
// on a broken invariant, so that libFuzzer keeps the input and the replay run fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// This process's own folder, made on first use and removed at exit; ends with '/'.
std::string const& scratchFolder();

// Writes the input to `name` inside the scratch folder and returns the path.
std::string writeInput(std::string_view name, uint8_t const* data, size_t size);

// The whole file; empty when it cannot be read.
std::string readFile(std::string const& path);

// Every file and folder below `folder`, relative to it, sorted; links are listed, not followed.
std::string listTree(std::string const& folder);

// Empties a folder without removing it.
void emptyFolder(std::string const& folder);

[[noreturn]] void fail(char const* what, char const* file, int line, std::string const& detail = std::string());

}  // namespace fuzz

#define FUZZ_CHECK(cond, ...)                                                   \
  do {                                                                          \
    if (!(cond)) fuzz::fail(#cond, __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)
