// The library search into the Search results list, the plug-ins' database hooks, the
// expanded states the application stores, and tracks dropped from a list view onto a list
// line.
#include "common/QVLogging.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "gui_nodes/QVBrowserPlugin.h"
#include "gui_nodes/QVDragDropData.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "gui_nodes/QVNodePlaylist.h"

namespace {
namespace T = QVBrowserLineType;
}  // namespace

void QVNodeBrowser::search(QVString const& text, bool wordWise, bool streamingService) {
  if (streamingService) return;
  Hold hold(lock_);
  QVList* results = getSpecialList(kSpecialListSearch);
  if (!results) return;
  // On the database's worker: the results list shows the rows once they are found, and
  // typing on never waits for a search of the whole library.
  database()->requestSearch(text, wordWise, results);
  // With no line under the cursor the search still remembers where to go back: the library.
  if (nodeBeforeSearch == -1) {
    int const shown = nodeOrCursor(-1);
    nodeBeforeSearch = shown != -1 ? shown : databaseNode;
  }
  SelectNode(searchNode);
}

void QVNodeBrowser::exitSearch(bool toDatabase) {
  Hold hold(lock_);
  // Escape, or leaving an empty search field, while no search runs: the list the DJ looks at
  // stays (and is the one shown at the next start).
  bool const searching = nodeBeforeSearch != -1 || shownListNo == getSpecialListNo(kSpecialListSearch);
  if (!toDatabase && !searching) return;
  int const back = (toDatabase || nodeBeforeSearch == -1) ? databaseNode : nodeBeforeSearch;
  nodeBeforeSearch = -1;
  SelectNode(back);
}

// --- Plug-ins --------------------------------------------------------------------------------

void QVNodeBrowser::loadPluginsPre() {
  for (auto& p : plugins)
    if (p) p->initPreDBLoad(rootNode);
}

void QVNodeBrowser::loadPluginsPost() {
  for (auto& p : plugins)
    if (p) p->initPostDBLoad(rootNode);
}

void QVNodeBrowser::closePluginsPre() {
  for (auto& p : plugins)
    if (p) p->deinitPreDBSave();
}

void QVNodeBrowser::closePluginsPost() {
  for (auto& p : plugins)
    if (p) p->deinitPostDBSave();
}

void QVNodeBrowser::installPlugin(int slot, std::unique_ptr<QVBrowserPlugin> plugin) {
  if (slot < 0 || slot >= kMaxPlugins) return;
  Hold hold(lock_);
  plugins[slot] = std::move(plugin);
  if (plugins[slot]) plugins[slot]->init(rootNode);
  treeChanged = true;
}

int QVNodeBrowser::getPluginNodeId(TKnownBrowserPluginId id) {
  for (auto& p : plugins)
    if (p && p->getPluginId() == id) return p->getNodeId();
  return -1;
}

void QVNodeBrowser::removePlugin(TKnownBrowserPluginId id) {
  Hold hold(lock_);
  int const node = getPluginNodeId(id);
  if (node < 0) return;
  // The branch's lists go with their lines.
  for (int i = 0; i < kMaxLists; ++i) {
    int n = lists[i].nodeId;
    while (n >= 0 && n != node) n = tree.GetParentId(n);
    if (lists[i].list && n == node) deleteListSlot(i);
  }
  tree.DeleteNodeAndChildren(node);
  cursorLine = 1;
  treeChanged = true;
}

// --- Stored expanded states ------------------------------------------------------------------

int QVNodeBrowser::specialNodeId(ESpecialNodeType type) {
  switch (type) {
    case kSpecialNodeUserLists:
      return userListsNode;
    case kSpecialNodePluginITunes:
      return getPluginNodeId(kBrowserPluginITunes);
    case kSpecialNodeFavorites:
      return favoritesNode;
    case kSpecialNodeFinder:
      return finderNode;
    case kSpecialNodePluginStreaming:
      return getPluginNodeId(kBrowserPluginStreaming);
  }
  return -1;
}

void QVNodeBrowser::expandOrCollapseSpecialNode(ESpecialNodeType type, bool expand) {
  Hold hold(lock_);
  int const node = specialNodeId(type);
  if (node < 0) return;
  int index = -1;
  if (displayNodeAt(node, index)) {
    if (displayLines[index].expanded != expand) ExpandNode(node);
    return;
  }
  TBrowserLine line;
  bool expanded = false;
  if (!tree.GetNode(node, line, expanded)) return;
  tree.SetNode(node, line, expand);
  treeChanged = true;
}

bool QVNodeBrowser::getIsSpecialNodeExpanded(ESpecialNodeType type) {
  Hold hold(lock_);
  int const node = specialNodeId(type);
  int index = -1;
  return node >= 0 && displayNodeAt(node, index) && displayLines[index].expanded;
}

// --- Drops -----------------------------------------------------------------------------------

bool QVNodeBrowser::dropCallback(TQVDragDropData* data, float, float y, bool queryOnly) {
  Hold hold(lock_);
  if (!data || data->source == this || !tableView) return false;
  if (treeChanged) rebuildDisplay();
  int row = -1, offset = 0;
  tableView->getRowAtPixelFromAllData((int)(y + tableView->getVerticalOffset()), row, offset, 0);
  if (row < 0 || row >= (int)displayLines.size()) return false;
  TBrowserLine const& line = displayLines[row].line;
  if (line.type != T::kDatabase && line.type != T::kUserList && line.type != T::kAutomix) return false;
  auto* source = dynamic_cast<QVNodePlaylist*>(data->source);
  if (!source) return false;
  if (line.listNo < 0 || line.listNo >= kMaxLists) return false;
  QVList* target = lists[line.listNo].list;
  QVList* shownBySource = source->shownList();
  if (!target || target == shownBySource) return false;
  if (!data->isKind("trackid")) return false;
  if (queryOnly) return true;
  if (shownBySource && shownBySource->getTotalInserted() > 0) {
    shownBySource->addAllLinesToList(target, true);
  } else {
    TQVListTrack track;
    track.id = (int)(data->trackId & 0xffffffff);
    target->addLine(track, -1, true, true);
  }
  return true;
}
