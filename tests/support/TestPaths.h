// Where the tests find the source tree's test data, the build's resources and the application,
// and where they leave what a failed comparison produced. The folders are compiled into one
// source file only (TestPaths.cpp), so that every other test file compiles the same in any
// clone of the repository and the compile cache serves it.
#pragma once

#include <string>

namespace testpaths {

// tests/data in the source tree.
std::string dataDir();
// The resources folder the build lays out beside the application (build/resources).
std::string builtResources();
// The application's executable in the build folder.
std::string executable();
// A folder under the build tree for files tests write to be looked at (the `.actual` of a
// golden file that did not match); made when first asked for.
std::string outputDir();

// Compares `actual` with the golden file `golden` (a path under dataDir()). On a difference,
// `actual` is written to outputDir() under the golden file's path relative to dataDir() with
// ".actual" added, and that path is returned; an empty string when they match.
std::string differenceFromGolden(std::string const& golden, std::string const& actual);

}  // namespace testpaths
