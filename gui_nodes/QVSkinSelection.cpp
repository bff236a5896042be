/*
 * Turns a skin key into a running skin. The catalogue filled by scanAllSkins is what every later
 * lookup reads, so the scan has to come first. loadSkin settles on a key, loadVariant picks the
 * files for the display and loads the layout on the calling thread, and fitWindow then hands the
 * window's part to the main thread. changeSkin loads nothing itself: it only writes the
 * preference, while reloadSkin reads that preference back and loads it.
 */
#include "gui_nodes/QVSkinSelection.h"

#include <utility>

#include "common/AppFolders.h"
#include "common/QVLogging.h"
#include "gui/QVMainThread.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVSkinScriptScope.h"
#include "gui_nodes/QVSkinWindow.h"

namespace {

// Strips repeated slashes too, so "/a/skins//" becomes "/a/skins"; the size check keeps the root
// "/" from turning into an empty path.
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::vector<QVSkinSelection::Folder> QVSkinSelection::standardFolders(std::string const& userSkinsDir) {
  return {
      {withoutTrailingSlash(getResourcesDir("skins").toStdString()), nullptr},
      {withoutTrailingSlash(getResourcesDir("skins-zelk").toStdString()), "[zelk]"},
      {withoutTrailingSlash(getResourcesDir("skins-tulen").toStdString()), "[tulen]"},
      {withoutTrailingSlash(userSkinsDir), "[u]"},
  };
}

// The lambda holds a reference, so the preferences must outlive this selection.
QVSkinSelection::QVSkinSelection(QVSkinWindow& window, QVPreferences& preferences, std::vector<Folder> folders)
    : window_(window), store_([&preferences] { return &preferences; }), folders_(std::move(folders)) {}

QVSkinSelection::QVSkinSelection(QVSkinWindow& window, std::function<QVPreferences*()> store,
                                 std::vector<Folder> folders)
    : window_(window), store_(std::move(store)), folders_(std::move(folders)) {}

void QVSkinSelection::scanAllSkins(std::function<void(std::vector<std::string> const&)> const& fillBox) {
  // The count is the only record of a scan: one that found no skins leaves it at 0, and the next
  // call scans again.
  if (catalogue_.getTotalSkins() > 0) return;
  for (Folder const& folder : folders_) catalogue_.addSkinsFromFolder(folder.path, folder.tag);
  if (fillBox) fillBox(catalogue_.keys());
}

std::string QVSkinSelection::getDefaultSkin() const {
  int width = 0, height = 0;
  window_.displayMode(width, height);
  QVLOG("getDefaultSkin for resolution %d x %d", width, height);
  return catalogue_.getBestSkinForResolution(kDefaultSkinName, width, height);
}

bool QVSkinSelection::loadSkin(std::string const& key) {
  // Loading replaces the skin script's engine: never while that engine runs a script.
  if (QVSkinScriptScope::active()) {
    // The key is captured by value because the caller's string may be gone when the scope ends.
    // The depth is 0 by then, so the second call passes the check above. True here means accepted,
    // not loaded; the later result is dropped.
    QVSkinScriptScope::runWhenScriptsReturn([this, key] { loadSkin(key); });
    return true;
  }
  if (catalogue_.getTotalSkins() == 0) return false;
  std::string chosen = key;
  // A key the catalogue doesn't know, such as one kept from a removed skin, is replaced by the
  // default for this display.
  if (catalogue_.getSkinDetails(chosen) == nullptr) chosen = getDefaultSkin();
  int width = 0, height = 0;
  window_.displayMode(width, height);
  QVLOG("loadSkin '%s' for resolution %d x %d", chosen.c_str(), width, height);
  if (loadVariant(chosen, width, height)) return true;
  // loadVariant has already shown its message, and a skin that is running is kept rather than
  // replaced by the default.
  if (window_.nodeManager().isSkinLoaded()) return false;
  // Nothing runs yet: the default skin stands in, and when it fails too the caller is told.
  std::string const fallback = getDefaultSkin();
  // Comparing with chosen avoids loading the same failing skin twice.
  if (!fallback.empty() && fallback != chosen && loadVariant(fallback, width, height)) return true;
  showMessage(kNoSkinLoaded);
  return false;
}

bool QVSkinSelection::loadVariant(std::string const& key, int displayWidth, int displayHeight) {
  TSkinChoice choice;
  if (!catalogue_.getBestSkinDetailsForResolution(key, displayWidth, displayHeight, choice) || !choice.usable()) {
    showMessage(kNoSuitableImage);
    return false;
  }
  QVNodeManager& manager = window_.nodeManager();
  if (!window_.loadSkinLayout(QVString::fromUtf8(choice.xmlPath), QVString::fromUtf8(choice.imagePath),
                              choice.imageWidth, choice.imageHeight)) {
    showMessage(manager.lastSkinError());
    return false;
  }
  // Must follow a successful load, since fitWindow reads the skin's size from the node manager.
  fitWindow(choice.imageWidth, choice.imageHeight, displayWidth, displayHeight);
  return true;
}

// The sizes are read before posting and captured by value, so the main thread works with numbers
// taken during this load.
void QVSkinSelection::fitWindow(int imageWidth, int imageHeight, int displayWidth, int displayHeight) {
  int const skinWidth = window_.nodeManager().getScreenWidth();
  int const skinHeight = window_.nodeManager().getScreenHeight();
  // Full screen is considered only for an exact match, such as a 1920 x 1080 image on a 1920 x
  // 1080 display.
  bool const fillsDisplay = displayWidth == imageWidth && displayHeight == imageHeight;
  onMainThread([this, skinWidth, skinHeight, fillsDisplay] {
    // Fitting comes first because it leaves full screen; entering full screen afterwards is then
    // the last word.
    window_.fitClientToSkin(skinWidth, skinHeight);
    if (!window_.isShown()) {
      window_.centreOnScreen();
      window_.showWindow();
    } else if (fillsDisplay && !window_.isFullScreen()) {
      window_.enterFullScreen();
    } else {
      // The first skin is centred; after that the window stays where it is (the user may have
      // put it there): centring it again moved it by half of what the window system adds
      // around it.
      if (!windowPlaced_) window_.centreOnScreen();
      window_.repaint();
    }
    windowPlaced_ = true;
  });
}

bool QVSkinSelection::changeSkin(std::string const& name) {
  QVLOG("changeSkin to '%s'", name.c_str());
  std::string const key = catalogue_.getSkinFromPartialFilename(name);
  if (key.empty()) {
    QVLOG("ERROR - skin '%s' was NOT found", name.c_str());
    return false;
  }
  QVLOG("yes, skin '%s' [%s] was found", name.c_str(), key.c_str());
  // Without a settings store nothing is written, yet the result is still true: it reports that the
  // skin was found.
  if (QVPreferences* preferences = store_()) preferences->setValue(kSettingName, key.c_str(), 0, false, false);
  return true;
}

void QVSkinSelection::reloadSkin() {
  char key[TQVSetting::kTextBytes] = {};
  QVPreferences* preferences = store_();
  // An unset or empty setting leaves the running skin alone.
  if (preferences != nullptr && preferences->getValue(kSettingName, key, sizeof key) && key[0] != '\0') loadSkin(key);
}

// On the main thread the work is finished on return; from another thread it is only queued. Work
// passed here must therefore own its data, and this object must still exist when it runs.
void QVSkinSelection::onMainThread(std::function<void()> work) {
  if (isMainThread()) {
    work();
    return;
  }
  postToMainThread(std::move(work));
}

void QVSkinSelection::showMessage(std::string const& text) {
  QVLOG("%s", text.c_str());
  onMainThread([this, text] { window_.showMessage(text); });
}
