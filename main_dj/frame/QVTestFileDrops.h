// Files dropped from outside the process by a test that drives the whole application, where a
// real drag from another X client cannot be made: VELMORANT_TEST_DROPS names a pipe; each line
// "x y path[|path...]" is dropped through the main frame's drop target at window pixel (x, y)
// on the main thread, as the toolkit delivers a file manager's drop.
#pragma once

#include <functional>
#include <string>

class QVMainFrame;

// Each line of `path` to `onLine`. A pipe is opened again each time its writer closes it, for
// as long as it can be opened; any other file is read once.
void readTestDropLines(std::string const& path, std::function<void(std::string const&)> const& onLine);

void startTestFileDropsFromEnvironment(QVMainFrame* frame);
