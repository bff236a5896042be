// Messages for the user from code that has no window to show them in (a damaged settings or
// database file found at start-up). Any thread posts; the window side takes them when it can
// show them, each once. Every notice is logged as it is posted, so a run without a window
// still records it.
#pragma once

#include <string>
#include <vector>

void postUserNotice(std::string const& text);
// The notices posted since the last call, oldest first.
std::vector<std::string> takeUserNotices();
