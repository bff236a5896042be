/*
 * Lets the rest of the program drive the browser through a plain QVDrawNode pointer. Nearly every
 * function casts the node and forwards the call, and a null node or one of another type makes it
 * do nothing, or return false or null. The list on show is also saved as a key in the preferences
 * and reopened from it later.
 */
#include "main_dj/actions/QVAppBrowser.h"

#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "common/QVLogging.h"
#include "database/QVDatabase.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVArtworkCache.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "gui_nodes/QVNodeManager.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"

namespace {

// Shared by storeShownList and showListShownAtLastClose; changing it would orphan the keys already
// saved.
constexpr char kShownListKey[] = "ShownList";
// A folder's path is the longest of the browser's words.
constexpr size_t kShownListBytes = 4096 + 16;

// A dynamic_cast of null gives null, so the callers' single test covers both a missing node and
// one of the wrong type.
QVNodeBrowser* asBrowser(QVDrawNode* node) { return dynamic_cast<QVNodeBrowser*>(node); }

}  // namespace

// Looks the node up on each call instead of caching it, and gives null while there is no main
// frame.
QVDrawNode* browserNode() {
  if (appState().objects.mainFrame == nullptr) return nullptr;
  return appState().objects.mainFrame->nodeManager().tableNode(GetActionNodeSlot(GetActionIndex("browser"), -1));
}

void loadPluginsPre(QVDrawNode* browser) {
  if (QVNodeBrowser* b = asBrowser(browser)) b->loadPluginsPre();
}

void loadPluginsPost(QVDrawNode* browser) {
  if (QVNodeBrowser* b = asBrowser(browser)) b->loadPluginsPost();
}

// True means that the node was a browser and the call was made, not that the file was read.
bool loadFavorites(QVDrawNode* browser, QVString const& path) {
  QVNodeBrowser* b = asBrowser(browser);
  if (b == nullptr) return false;
  b->loadFavorites(path);
  return true;
}

// As with loadFavorites, the result says nothing about whether the write succeeded.
bool saveFavorites(QVDrawNode* browser, QVString const& path) {
  QVNodeBrowser* b = asBrowser(browser);
  if (b == nullptr) return false;
  b->saveFavorites(path);
  return true;
}

void closePluginsPre(QVDrawNode* browser) {
  if (QVNodeBrowser* b = asBrowser(browser)) b->closePluginsPre();
}

void closePluginsPost(QVDrawNode* browser) {
  if (QVNodeBrowser* b = asBrowser(browser)) b->closePluginsPost();
}

QVList* loadListCallback(QVDrawNode* browser, QVString const& name, int type, int subtype) {
  QVNodeBrowser* b = asBrowser(browser);
  return b != nullptr ? b->loadListCallback(name, type, subtype) : nullptr;
}

void connectBrowserToLists(QVDrawNode* browser) {
  QVNodeBrowser* b = asBrowser(browser);
  if (b == nullptr) return;
  // Both views are looked up at this moment, so the nodes must be in place before this runs.
  b->setNodePlaylist(listViewNode("playlist"), listViewNode("sidelist"));
  // Every track a deck opens is remembered in the browser's History list.
  if (QVDatabase* database = QVDatabase::getInstance()) database->setHistoryList(b->getSpecialList(kSpecialListHistory));
}

bool getIsSpecialNodeExpanded(QVDrawNode* browser, int special) {
  QVNodeBrowser* b = asBrowser(browser);
  // The int must hold an ESpecialNodeType value, since the cast does not check it.
  return b != nullptr && b->getIsSpecialNodeExpanded(static_cast<ESpecialNodeType>(special));
}

void RescanDisks(QVDrawNode* browser) {
  if (QVNodeBrowser* b = asBrowser(browser)) b->RescanDisks();
}

void storeShownList(QVDrawNode* browser) {
  QVNodeBrowser* b = asBrowser(browser);
  if (b == nullptr || appState().objects.preferences == nullptr) return;
  // The temporary string lives until the end of this statement, long enough for the call but not
  // for keeping its pointer.
  appState().objects.preferences->setValue(kShownListKey, b->shownListKey().toStdString().c_str(), 0, false, false);
}

void showListShownAtLastClose(QVDrawNode* browser) {
  QVNodeBrowser* b = asBrowser(browser);
  if (b == nullptr || appState().objects.preferences == nullptr) return;
  std::vector<char> words(kShownListBytes);
  // A failed read and an empty text are treated alike: the browser is left as it is.
  if (!appState().objects.preferences->getValue(kShownListKey, words.data(), words.size()) || words[0] == 0) return;
  QVString const key = QVString::fromUtf8(words.data());
  // A key the browser cannot match only adds a log line here; the saved preference is left
  // untouched.
  if (!b->showListByKey(key)) QVLOG("the list shown at the last close (%s) is gone: showing the library", words.data());
}

void browserRemovePlugin(QVDrawNode* browser, int pluginId) {
  if (QVNodeBrowser* b = asBrowser(browser)) b->removePlugin(static_cast<TKnownBrowserPluginId>(pluginId));
}

void browserExpandOrCollapseSpecialNode(QVDrawNode* browser, int node, bool expand) {
  if (QVNodeBrowser* b = asBrowser(browser)) b->expandOrCollapseSpecialNode(static_cast<ESpecialNodeType>(node), expand);
}

// Needs no browser node, and does nothing when there is no artwork cache.
void stopArtworkProcessingThread() {
  if (QVArtworkCache* cache = QVArtworkCache::getInstance()) cache->stopProcessingThread();
}
