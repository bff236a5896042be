// Messages for the user from code that has no window to show them in (a damaged settings or
// database file, a failed save, a lost audio device). postUserNotice is the one call: any
// thread but the audio callback may make it (it takes a short lock and logs), and returns at
// once. The application shows each notice once, in its notice window, one at a time, from
// start-up to shutdown (gui/QVUserNoticeDisplay.h). Every notice is logged as it is
// posted, so a run without a window still records it.
#pragma once

#include <string>
#include <vector>

void postUserNotice(std::string const& text);
// The notices posted since the last call, oldest first.
std::vector<std::string> takeUserNotices();
