// QVSkinSelection: which skin runs. The preference "UserInterface" holds a catalogue key
// ("<skin name> <tag>"); this fills the catalogue from the skin folders, names the default
// skin for the display, loads a skin by key in the variant that fits the display, and turns
// a script's skin change into such a load.
//
// Threads: scanAllSkins and getDefaultSkin on the main thread. loadSkin runs on the thread
// that changed "UserInterface": the layout loads there (the node manager locks itself) and
// the window's half is posted to the main thread. Inside a running skin script the whole
// load waits until the script has returned, since loading replaces the script's engine.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/QVSkinManager.h"

class QVPreferences;
class QVSkinWindow;

class QVSkinSelection {
 public:
  static constexpr char kDefaultSkinName[] = "Velmorant 1";
  static constexpr char kSettingName[] = "UserInterface";
  static constexpr char kNoSuitableImage[] =
      "error - cannot get a suitable skin image for the current resolution/aspect ratio";
  static constexpr char kNoSkinLoaded[] = "error - NO SKIN WAS LOADED";

  struct Folder {
    std::string path;
    char const* tag;  // null: keys without a tag
  };
  // The resources folder's "skins", "skins-zelk", "skins-tulen" and the user's skins folder.
  static std::vector<Folder> standardFolders(std::string const& userSkinsDir);

  QVSkinSelection(QVSkinWindow& window, QVPreferences& preferences, std::vector<Folder> folders);
  // For a selection made before the settings store exists (the settings dialog lists the
  // skins first): the store is looked up whenever a skin name is read or written.
  QVSkinSelection(QVSkinWindow& window, std::function<QVPreferences*()> store, std::vector<Folder> folders);

  // Scans the folders once and hands the keys to fillBox (the settings dialog's list); a
  // later call with a filled catalogue does nothing, fillBox included. Missing folders are
  // skipped.
  void scanAllSkins(std::function<void(std::vector<std::string> const& keys)> const& fillBox);
  std::string getDefaultSkin() const;
  // False, with a message shown, when no skin could be loaded: the running skin stays, and
  // before the first skin the default is tried in its place.
  bool loadSkin(std::string const& key);
  // A script's request: the skin whose layout file is named `name` (else whose path holds
  // it) becomes the "UserInterface" setting. False when there is none.
  bool changeSkin(std::string const& name);
  // The "reload_skin" control: loads the current setting again.
  void reloadSkin();

  QVSkinManager const& catalogue() const { return catalogue_; }

  // --- The "reload_midi" control (QVSkinSelection_Controllers.cpp) ---
  // The controllers are rebuilt with a fresh MIDI scan by whatever the application installs
  // here; without it the request is only logged.
  void setControllerReload(std::function<void(bool rescanMidi)> reload) { controllerReload_ = std::move(reload); }
  void reloadMidi();

 private:
  bool loadVariant(std::string const& key, int displayWidth, int displayHeight);
  void onMainThread(std::function<void()> work);
  void showMessage(std::string const& text);
  void fitWindow(int imageWidth, int imageHeight, int displayWidth, int displayHeight);

  QVSkinWindow& window_;
  std::function<QVPreferences*()> store_;
  std::vector<Folder> folders_;
  QVSkinManager catalogue_;
  std::function<void(bool rescanMidi)> controllerReload_;
  bool windowPlaced_ = false;  // main thread: a skin has been fitted into the window once
};
