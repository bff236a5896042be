// The seam between the preference change handler and the objects other parts of the
// application own: controller notifications, automatic mixing, key lock, the skin selection,
// the browser, the karaoke list, the whole-file analyser and the video output window. Each
// member starts as the application's own call; a test replaces one to watch it. Skin nodes
// are reached through nodeManager (the main frame's), whose null means "no main frame".
//
// Threads: set up before the store exists (start-up or a test's set-up); called from the
// thread that runs the handler.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QVNodeManager;
class QVDrawNode;

struct QVPreferenceEffects {
  std::function<QVNodeManager*()> nodeManager;
  std::function<void(char const* name, int deck, int value)> controllerNotification;
  std::function<void()> startAutoMix;
  std::function<void(int deck, int value)> setKeyLock;
  std::function<void(std::string const& key)> loadSkin;
  std::function<std::string()> defaultSkin;
  std::function<void(std::function<void(std::vector<std::string> const& keys)> const& fill)> scanAllSkins;
  std::function<void()> refreshKaraokeSingersList;
  std::function<void(bool on)> setBatchDetectMusicalKey;
  std::function<void(QVDrawNode* browser, int pluginId)> removeBrowserPlugin;
  std::function<void(QVDrawNode* browser, int node, bool expand)> expandBrowserNode;
  std::function<bool()> hasVideoWindow;
  std::function<void(bool show)> showVideoWindow;
  std::function<void()> showVideoOverlaysDialog;
};

// The process-wide effects; resetPreferenceEffects puts back the application's calls.
QVPreferenceEffects& preferenceEffects();
void resetPreferenceEffects();
