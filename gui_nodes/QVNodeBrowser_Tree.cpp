// The browser's tree walk: the display rebuild, expanding and collapsing (reading folders on
// first expansion), selecting a line and what selection shows, and the cursor.
#include <algorithm>
#include <string_view>

#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "database/QVList.h"
#include "gui_nodes/QVBrowserPlugin.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "gui_nodes/QVNodePlaylist.h"

namespace {
namespace T = QVBrowserLineType;
}  // namespace

// Lines are appended in the order the tree walk visits them, so a line's position in displayLines
// is also its row in the table.
void QVNodeBrowser::collectLine(TBrowserLine const& line, int id, int depth, bool expanded, void* user) {
  auto* self = static_cast<QVNodeBrowser*>(user);
  self->displayLines.push_back(TBrowserDisplayLine{line, id, depth, expanded});
}

// Row numbers and references into displayLines taken before this call are stale after it, as the
// vector is emptied and filled again.
void QVNodeBrowser::rebuildDisplay() {
  treeChanged = false;
  displayLines.clear();
  tree.EnumerateNodesRecursive(tree.GetRoot(), &QVNodeBrowser::collectLine, 0, false);
  if (tableView) tableView->refreshWholeData(0);
}

// Rebuilds first when the tree has changed, so a row number the caller got earlier may no longer
// fit. It takes no lock itself; callers hold lock_.
bool QVNodeBrowser::displayNodeAt(int nodeId, int& index) {
  if (treeChanged) rebuildDisplay();
  for (size_t i = 0; i < displayLines.size(); ++i) {
    if (displayLines[i].nodeId != nodeId) continue;
    index = (int)i;
    return true;
  }
  index = -1;
  return false;
}

int QVNodeBrowser::findDisplayLine(int nodeId) {
  Hold hold(lock_);
  int index = -1;
  displayNodeAt(nodeId, index);
  return index;
}

int QVNodeBrowser::getDisplayCount() {
  Hold hold(lock_);
  if (treeChanged) rebuildDisplay();
  return (int)displayLines.size();
}

// Returns a copy, which stays valid when a later rebuild clears displayLines. An index out of
// range gives a default line.
TBrowserDisplayLine QVNodeBrowser::getDisplayLine(int index) {
  Hold hold(lock_);
  if (treeChanged) rebuildDisplay();
  if (index < 0 || index >= (int)displayLines.size()) return {};
  return displayLines[index];
}

// Reports the rows of the last rebuild without checking treeChanged.
int QVNodeBrowser::numberOfRows(QVTableView*) { return (int)displayLines.size(); }

void QVNodeBrowser::forceInitWhenNotVisible() {
  Hold hold(lock_);
  if (treeChanged) rebuildDisplay();
  // The remembered node goes first, because the first-show step below then selects whatever line
  // the cursor ended up on. SelectNode takes lock_ again, so the lock has to be re-entrant.
  if (pendingSelectNode != -1) {
    int const node = pendingSelectNode;
    pendingSelectNode = -1;
    SelectNode(node);
  }
  // The flag stays set while there is no line under the cursor, so a later call gets another try.
  if (firstShowPending && cursorLine >= 0 && cursorLine < (int)displayLines.size()) {
    firstShowPending = false;
    SelectNode(displayLines[cursorLine].nodeId);
    showAutomixInSideList();
  }
}

void QVNodeBrowser::showAutomixInSideList() {
  if (!sideListView || automixListNo < 0) return;
  sideListView->setDrawMode(0);
  sideListView->changeList(lists[automixListNo].list);
}

// --- Expansion -------------------------------------------------------------------------------

void QVNodeBrowser::ExpandNode(int nodeId) {
  Hold hold(lock_);
  if (treeChanged) rebuildDisplay();
  int index = cursorLine;
  // -1 stands for the line under the cursor; a node that isn't displayed is left alone.
  if (nodeId != -1 && !displayNodeAt(nodeId, index)) return;
  if (index < 0 || index >= (int)displayLines.size()) return;
  expandLine(index);
}

// Toggles one row. The reference into displayLines is held to the end, so nothing in between may
// rebuild the display; that is why treeChanged is set last.
void QVNodeBrowser::expandLine(int index) {
  TBrowserDisplayLine& shown = displayLines[index];
  if (!shown.line.expandable) return;
  int const node = shown.nodeId;
  TBrowserLine line;
  bool expanded = false;
  if (!tree.GetNode(node, line, expanded)) return;
  if (shown.expanded) {
    shown.expanded = false;
    // This type drops its children on collapse, and resetting childrenLoaded makes the next
    // expansion read the folder again.
    if (line.type == T::kFolderReloaded) {
      tree.DeleteNodeChildrenOnly(node);
      line.childrenLoaded = 0;
    }
    tree.SetNode(node, line, false);
  } else {
    // A folder that can't be listed stays collapsed with childrenLoaded at 0, so the next attempt
    // reads it again.
    if (line.childrenLoaded == 0 && !loadFolderChildren(node, line)) return;
    line.childrenLoaded = 1;
    shown.expanded = true;
    tree.SetNode(node, line, true);
  }
  shown.line = line;
  treeChanged = true;
}

// The sub-folders of a folder line, each marked by whether it has sub-folders itself; false
// when the folder cannot be listed.
bool QVNodeBrowser::loadFolderChildren(int nodeId, TBrowserLine& line) {
  // Adds children without looking for existing ones, so calling it twice on the same node would
  // double them. Callers check that childrenLoaded is 0 first and set it to 1 afterwards.
  void* handle = nullptr;
  QVString name;
  bool isFolder = false;
  if (!findFirst(line.path, "*", &handle, &name, &isFolder)) return false;
  std::string base = line.path.toStdString();
  // Avoids a doubled slash at the root: "/" gives "/Music", while "/Music" gives "/Music/House".
  if (!base.ends_with('/')) base += '/';
  // findFirst has already delivered the first entry, hence the test at the end of the loop.
  do {
    if (!isFolder) continue;
    TBrowserLine child;
    child.name = name;
    child.path = QVString::fromUtf8(base + name.toStdString());
    bool const sub = findDirHasSubdirs(child.path);
    child.type = sub ? T::kFolder : T::kFolderLeaf;
    setFolderLook(child, sub);
    // Only one level is read at a time; 0 makes the child read its own folder when it is expanded.
    child.childrenLoaded = 0;
    tree.AddNode(child, false, nodeId);
  } while (findNext(handle, &name, &isFolder));
  findClose(handle);
  return true;
}

// Opens the ancestors only; the node's own expanded state is not touched.
void QVNodeBrowser::ExpandAllParentNodesInPathToNode(int nodeId) {
  Hold hold(lock_);
  TBrowserLine line;
  bool expanded = false;
  // Each step goes one level up, so the walk ends at the root or at a missing ancestor.
  for (int up = tree.GetParentId(nodeId); up >= 0; up = tree.GetParentId(up)) {
    if (!tree.GetNode(up, line, expanded)) return;
    if (!expanded) tree.SetNode(up, line, true);
  }
  treeChanged = true;
}

// --- Selection -------------------------------------------------------------------------------

void QVNodeBrowser::SelectNode(int nodeId) {
  Hold hold(lock_);
  int index = -1;
  if (!displayNodeAt(nodeId, index)) {
    // A node out of sight (a search's remembered node under a collapsed branch) is shown
    // first; a node that is gone, or still not shown, is not selected.
    if (!tree.Contains(nodeId)) return;
    ExpandAllParentNodesInPathToNode(nodeId);
    if (!displayNodeAt(nodeId, index)) return;
  }
  // The cursor is a row, not a node id, so it is set only after any expansion above has settled
  // the rows.
  cursorLine = index;
  MakeDisplayedLineVisible(index);
  treeChanged = true;
  // Copied, because the calls below reach a handler and a plug-in, and a rebuild from there would
  // empty displayLines.
  TBrowserLine const line = displayLines[index].line;
  int const listNo = line.listNo;
  if (listNo >= 0 && listNo < kMaxLists && lists[listNo].list && listView) {
    bool const plain = line.type == T::kDatabase || line.type == T::kSearchResults || line.type == T::kSpecial216;
    showInMainView(listNo, plain ? 0 : -1);
  }
  if (line.plugin) line.plugin->clicked(index, false, -1, -1);
  // Comes last, so for a folder line the finder list ends up as the shown list, even if the line
  // has a list of its own.
  if (isFolderLine(line.type)) fillFinderList(line.path);
}

// shownListNo is updated even without a list view, and before the handler runs, so the handler
// already finds the new list recorded.
void QVNodeBrowser::showInMainView(int listNo, int drawMode) {
  if (listNo < 0 || listNo >= kMaxLists || !lists[listNo].list) return;
  shownListNo = listNo;
  if (listView) {
    listView->setDrawMode(drawMode);
    listView->changeList(lists[listNo].list);
  }
  if (listChangedHandler) listChangedHandler(listNo, callbackId, deck, this);
}

void QVNodeBrowser::fillFinderList(QVString const& path) {
  int const finder = getSpecialListNo(kSpecialListFinder);
  if (finder < 0) return;
  QVList* list = lists[finder].list;
  // Kept so that shownListKey can name the folder; the finder list is one slot reused for every
  // folder.
  finderPath = path;
  list->clear();
  list->addFolder(path, false);
  showInMainView(finder, 0);
}

void QVNodeBrowser::MakeDisplayedLineVisible(int line) {
  Hold hold(lock_);
  if (tableView && line >= 0) tableView->makeRowVisible(line);
}

void QVNodeBrowser::moveCursor(int delta) {
  Hold hold(lock_);
  if (!tableView) return;
  if (treeChanged) rebuildDisplay();
  int const count = (int)displayLines.size();
  if (count == 0) return;
  int target;
  // The exact value kCursorJump means the last row and its negative the first. Anything beyond
  // them acts only when there is no cursor yet, and then picks the first row.
  if (delta == kCursorJump) {
    target = count - 1;
  } else if (delta == -kCursorJump) {
    target = 0;
  } else if (delta > kCursorJump - 1 || delta < -(kCursorJump - 1)) {
    if (cursorLine >= 0) return;
    target = 0;
  } else {
    // With 10 rows and the cursor on row 8, a step of 5 gives 13, clamped to 9.
    target = std::clamp(cursorLine + delta, 0, count - 1);
  }
  SelectNode(displayLines[target].nodeId);
}

// --- The shown list between runs ---------------------------------------------------------------

namespace {
// shownListKey writes these words and showListByKey reads them back, so a changed word makes keys
// stored earlier unrecognised.
constexpr char kLibraryKey[] = "library";
constexpr char kHistoryKey[] = "history";
constexpr std::string_view kUserListPrefix = "list:";
constexpr std::string_view kFolderPrefix = "folder:";
}  // namespace

// Lists without a key of their own, such as the search results, fall back to the library.
QVString QVNodeBrowser::shownListKey() {
  Hold hold(lock_);
  if (shownListNo < 0 || shownListNo >= kMaxLists || !lists[shownListNo].list) return kLibraryKey;
  TBrowserListSlot const& slot = lists[shownListNo];
  if (slot.specialType == kSpecialListHistory) return kHistoryKey;
  if (slot.specialType == kSpecialListFinder)
    return finderPath.isEmpty() ? QVString(kLibraryKey) : QVString::fromUtf8(kFolderPrefix) + finderPath;
  TBrowserLine line;
  bool expanded = false;
  if (slot.specialType == kSpecialListNone && tree.GetNode(slot.nodeId, line, expanded) && line.type == T::kUserList)
    return QVString::fromUtf8(kUserListPrefix) + slot.list->name;
  return kLibraryKey;
}

// False means that nothing was selected by the key; firstShowPending is then untouched and the
// start-up line is shown as usual.
bool QVNodeBrowser::showListByKey(QVString const& key) {
  std::string const words = key.toStdString();
  Hold hold(lock_);
  bool shown = false;
  if (words == kLibraryKey || words == kHistoryKey) {
    int const node = words == kLibraryKey ? databaseNode : historyNode;
    // SelectNode reports nothing back, so the node's existence is checked beforehand.
    shown = tree.Contains(node);
    if (shown) SelectNode(node);
  } else if (words.starts_with(kUserListPrefix)) {
    // "list:House" loses its five-character prefix and is looked up as "House".
    int const node = userListNamed(QVString::fromUtf8(std::string_view(words).substr(kUserListPrefix.size())));
    shown = node >= 0;
    if (shown) SelectNode(node);
  } else if (words.starts_with(kFolderPrefix)) {
    shown = showFolder(QVString::fromUtf8(std::string_view(words).substr(kFolderPrefix.size())));
  }
  if (!shown) return false;
  // The first frame would otherwise show the line under the start-up cursor in its place.
  if (firstShowPending) {
    // Clearing the flag also skips the side list step in forceInitWhenNotVisible, so it is done
    // here.
    firstShowPending = false;
    showAutomixInSideList();
  }
  return true;
}

// The first user list with this name; -1 when there is none.
int QVNodeBrowser::userListNamed(QVString const& name) {
  for (int i = 0; i < kMaxLists; ++i) {
    TBrowserListSlot const& slot = lists[i];
    TBrowserLine line;
    bool expanded = false;
    // Slot order, not tree order, decides between lists of the same name. The line type is checked
    // too, since a slot with no special type may hang from another kind of line.
    if (slot.list && slot.specialType == kSpecialListNone && slot.list->name == name &&
        tree.GetNode(slot.nodeId, line, expanded) && line.type == T::kUserList)
      return slot.nodeId;
  }
  return -1;
}

namespace {

// The character after the prefix must be a slash: "/Music" is above "/Music/House", but "/Mus" is
// not. Equal paths don't count.
bool isFolderAbove(std::string const& above, std::string const& path) {
  if (above.empty() || path.size() <= above.size() || !path.starts_with(above)) return false;
  return above.ends_with('/') || path[above.size()] == '/';
}

}  // namespace

// A folder's line, reading sub-folders into the tree from the nearest folder line above it
// down to it, so the cursor can stand on the folder as if the user had opened the way there;
// -1 when no line leads there.
int QVNodeBrowser::folderLineFor(QVString const& path) {
  std::string const wanted = path.toStdString();
  using Node = CTree<TBrowserLine>::TTreeNode;
  // Each round either finds the line or reads one more level. For "/Music/House/Deep" with only
  // "/Music" in the tree, the first round reads "/Music", the second "/Music/House", and the third
  // finds the line.
  for (;;) {
    int exact = -1;
    int nearest = -1;
    size_t nearestLength = 0;
    auto visit = [&](auto const& self, Node const* node) -> void {
      if (!node || exact >= 0) return;
      if (isFolderLine(node->line.type)) {
        std::string const own = node->line.path.toStdString();
        if (own == wanted) {
          exact = node->id;
          return;
        }
        // The longest matching path wins, so reading starts as close to the wanted folder as
        // possible.
        if (node->line.expandable && own.size() > nearestLength && isFolderAbove(own, wanted)) {
          nearest = node->id;
          nearestLength = own.size();
        }
      }
      for (auto const& child : node->children) self(self, child.get());
    };
    visit(visit, tree.GetRoot());
    if (exact >= 0) return exact;
    TBrowserLine line;
    bool expanded = false;
    // A nearest folder that has already been read holds no closer child, so giving up here also
    // keeps the loop from running forever.
    if (nearest < 0 || !tree.GetNode(nearest, line, expanded) || line.childrenLoaded != 0) return -1;
    if (!loadFolderChildren(nearest, line)) return -1;
    line.childrenLoaded = 1;
    // The expanded state is kept as it was; SelectNode opens the way when the line is selected.
    tree.SetNode(nearest, line, expanded);
    treeChanged = true;
  }
}

// A folder's tracks: through its own line (a favourite, a volume, a folder below them), else
// under the Folders line.
bool QVNodeBrowser::showFolder(QVString const& path) {
  if (path.isEmpty() || !DirExists(path)) return false;
  if (int const node = folderLineFor(path); node >= 0) {
    SelectNode(node);
    int index = -1;
    // SelectNode can return without selecting, so the cursor is compared with the node's row.
    if (displayNodeAt(node, index) && index == cursorLine) return true;
  }
  // Selecting comes first, so that the folder's tracks replace whatever the selection showed.
  SelectNode(finderNode);
  fillFinderList(path);
  return true;
}
