// What the shortcut and controller code needs of the application, which is built above it:
// the skin's node manager, whether the main frame takes input, the settings store and the
// search's stop. main_dj registers its answers when it starts (main_dj/actions/QVSearchActions.cpp);
// until then each answers "nothing": no node manager, a frame that takes no input, no settings
// and a stop that does nothing.
//
// Threads: registered once, before main; read from any thread.
#pragma once

class QVNodeManager;
class QVPreferences;

struct QVControllerHost {
  QVNodeManager* (*nodeManager)() = nullptr;  // the main frame's; null without a frame
  bool (*frameEnabled)() = nullptr;
  QVPreferences* (*preferences)() = nullptr;
  void (*stopSearch)() = nullptr;
};

void registerControllerHost(QVControllerHost const& host);

QVNodeManager* hostNodeManager();
bool hostFrameEnabled();
QVPreferences* hostPreferences();
void hostStopSearch();
