// What the node manager asks of the skin-script host while it loads a skin and while custom
// controls are used. The application installs the host's functions; an empty member does
// nothing, so the manager works (without scripts) before a host exists.
//
// Threads: called on the thread that loads the skin or takes the event, never with the
// manager's lock held, so the host may call back into the manager.
#pragma once

#include <functional>
#include <string>

struct QVSkinScriptHooks {
  // Replaces the running skin script by `source` (the old engine is deleted).
  std::function<void(std::string const& source)> initSkinScript;
  std::function<void()> callSkinInitFunction;
  // Calls the script function `name` with three integers.
  std::function<void(std::string const& name, int a, int b, int c)> callSkinCallbackFunction;
  // Lets the application adjust controls after a skin's layout is placed.
  std::function<void()> afterLayoutPlaced;
};
