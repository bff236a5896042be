// Every benchmark answers -h and --help with its usage (what it measures, the arguments it takes)
// on standard output and exits 0, before it sets anything up. A benchmark that takes file names
// refuses an option it does not know, with its usage, rather than trying to open it as a file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench_usage {

inline bool asksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
  return false;
}

// Prints `usage` and exits 0 when the arguments ask for help.
inline void answerHelp(int argc, char** argv, const char* usage) {
  if (!asksForHelp(argc, argv)) return;
  std::fputs(usage, stdout);
  std::exit(0);
}

// An argument that looks like an option ("-x", "--name"), not a file name.
inline bool isOption(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

// For benchmarks that take only file names after their own options: the first option among
// argv[first..] is refused with the usage on standard error, and the process exits 2.
inline void refuseOptions(int argc, char** argv, int first, const char* usage) {
  for (int i = first; i < argc; ++i) {
    if (!isOption(argv[i])) continue;
    std::fprintf(stderr, "%s: unknown option %s\n\n", argv[0], argv[i]);
    std::fputs(usage, stderr);
    std::exit(2);
  }
}

}  // namespace bench_usage
