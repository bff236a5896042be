// The browser's construction, its start-up scan, the folder and volume lines, and its list
// table: adding, deleting, renaming and finding the track lists it owns.
#include "gui_nodes/QVNodeBrowser.h"

#include <cmath>

#include "actions_dj/Translations.h"
#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "common/QVParameterList.h"
#include "common/Volumes.h"
#include "common/XMLHelpers.h"
#include "common/itunes/QViTunes.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/QVBrowserPluginiTunes.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "platform/system/PlatformFolders.h"

namespace {
namespace T = QVBrowserLineType;

constexpr int kTextGlobalBrowser = 129;
constexpr int kTextDatabase = 131;
constexpr int kTextHistory = 134;
constexpr int kTextAutomix = 135;
constexpr int kTextConfirmDeleteList = 60;
constexpr int kTextListName = 122;
constexpr int kTextEnterNewListName = 123;
constexpr int kTextNewListDefaultName = 124;
constexpr int kTextEditListName = 125;

constexpr int kMinLineHeight = 10;

// New lists named exactly like the default name are numbered for the whole run.
int listNameDefaultNumber = 0;

QVColorFloat color(char const* html) { return decodeColorStr2(html); }

// "/music" becomes "/music/" and a path that ends in a slash is unchanged. An empty path stays
// empty; adding the slash would turn it into the root folder.
QVString withSeparator(QVString path) {
  if (!path.isEmpty() && !path.toStdString().ends_with('/')) path += QVString("/");
  return path;
}
}  // namespace

QVBrowserSetup QVBrowserSetup::fromSystem() {
  QVBrowserSetup s;
  s.homeFolder = withSeparator(QVString::fromUtf8(platform::homeFolder()));
  s.desktopFolder = QVString::fromUtf8(platform::desktopFolder());
  return s;
}

QVNodeBrowser::QVNodeBrowser(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck,
                             int callbackId, QVBrowserSetup const& setup)
    : QVDrawNode(manager, parent, scale, id, deck, callbackId), setup_(setup), tree(this) {
  QVColorFloat const black{0, 0, 0, 1};
  fontColor = cursorColor = cursorColorActive = black;
  lineColor1 = color("#000000");
  lineColor2 = color("#191919");
  homeFolder = withSeparator(setup_.homeFolder);
  QVDrawNode::refreshCoordinates(nullptr);
  // Runs last because it needs setup_, tree and homeFolder: it ends in RescanDisks, which builds
  // the Home line, and if need be the Desktop path, from homeFolder.
  InitialSystemScan();
}

QVNodeBrowser::~QVNodeBrowser() {
  Hold hold(lock_);
  // The table and the plugins go before the lists, as they were built with a pointer to this
  // browser.
  tableView.reset();
  for (auto& p : plugins) p.reset();
  // The views may already be gone (the manager deletes nodes in any order).
  listView = sideListView = nullptr;
  // With listView null, deleteListSlot skips its view handling and only frees the list and resets
  // the slot.
  for (int i = 0; i < kMaxLists; ++i)
    if (lists[i].list) deleteListSlot(i);
}

void QVNodeBrowser::setNodePlaylist(QVNodePlaylist* main, QVNodePlaylist* side) {
  Hold hold(lock_);
  listView = main;
  sideListView = side;
  firstShowPending = true;
}

void QVNodeBrowser::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  // Without attributes only the base class refreshes, so the table view is first made when a real
  // attribute list arrives.
  if (attributes == nullptr) return;
  Hold hold(lock_);
  int const w = (int)std::lrintf(width), h = (int)std::lrintf(height);
  if (!tableView)
    tableView = std::make_unique<QVTableView>(w, h, this, scale);
  else
    tableView->changeSize(w, h, -1, scale);
  QVColorFloat const black{0, 0, 0, 1};
  QVColorFloat const line1 = color("#000000"), line2 = color("#191919");
  fontColor = attributes->GetColorFloat("fontcolor", &black);
  cursorColor = attributes->GetColorFloat("cursorcolor", &black);
  cursorColorActive = attributes->GetColorFloat("cursorcoloractive", &black);
  lineColor1 = attributes->GetColorFloat("linecolor1", &line1);
  lineColor2 = attributes->GetColorFloat("linecolor2", &line2);
  fontName = attributes->GetStr("fontname", QVString("Arial"));
  fontSize = attributes->GetFloat("fontsize", 14);
  // The floor keeps the line height positive even when the skin gives 0 or a negative size.
  lineHeight = std::max(kMinLineHeight, attributes->GetInt("linesize", 28));
  iconX = attributes->GetInt("iconx", -1);
  iconY = attributes->GetInt("icony", -1);
  iconSize = attributes->GetInt("iconsize", 16);
  iconSpace = attributes->GetInt("iconspace", 0);
  treeChanged = true;
}

QVDatabase* QVNodeBrowser::database() const {
  return setup_.database ? setup_.database : QVDatabase::getInstance();
}

// --- Start-up scan ---------------------------------------------------------------------------

void QVNodeBrowser::addStartupLine(int& node, char const* name, int type, int parent, int icon, int iconExpanded,
                                   bool expandable, int listType, bool persist, ESpecialListType specialType) {
  TBrowserLine line;
  line.name = QVString::fromUtf8(name);
  line.type = type;
  line.expandable = expandable;
  line.icon = icon;
  line.iconExpanded = iconExpanded;
  // List type 0 is a plain branch. Any other type needs a list slot as well, and AddNewList then
  // adds the tree line itself and writes the new id to node.
  if (listType == 0) {
    node = tree.AddNode(line, true, parent);
    return;
  }
  AddNewList(line.name, persist, parent, &line, true, &node, listType, -1, specialType, nullptr);
}

void QVNodeBrowser::InitialSystemScan() {
  // The calls below take lock_ again on the same thread, as AddNewList and RescanDisks do, so the
  // lock has to allow nested holds.
  Hold hold(lock_);
  cursorLine = -1;
  std::string const root = getTextName(kTextGlobalBrowser).toStdString();
  std::string const db = getTextName(kTextDatabase).toStdString();
  // Parents come before their children, because each call passes on the node id that an earlier
  // one filled in: the root first, and the special lists' branch before history and search
  // results.
  addStartupLine(rootNode, root.c_str(), T::kRoot, -1, 0, -1, false, 0, false, kSpecialListNone);
  addStartupLine(databaseNode, db.c_str(), T::kDatabase, rootNode, 1, -1, false, T::kDatabase, true,
                 kSpecialListDatabase);
  addStartupLine(specialListsNode, "Special Lists", T::kSpecialLists, rootNode, 2, -1, false, 0, false,
                 kSpecialListNone);
  addStartupLine(userListsNode, "User Lists", T::kUserLists, rootNode, 6, -1, true, 0, false, kSpecialListNone);

  QViTunes* library = setup_.iTunes ? setup_.iTunes : QViTunes::getInstance();
  plugins[kITunesPluginSlot] = std::make_unique<QVBrowserPluginiTunes>(this, library);
  for (auto& p : plugins)
    if (p) p->init(rootNode);

  addStartupLine(favoritesNode, "Favorites", T::kFavorites, rootNode, 8, -1, true, 0, false, kSpecialListNone);
  // Only the shown name is this desktop's word; the list type (10) is what the database stores.
  addStartupLine(finderNode, "Folders", T::kFinder, rootNode, 9, 10, true, T::kFinder, false, kSpecialListFinder);
  // No parent and no line are passed, so this list gets a slot but no place in the tree; it is
  // reached through automixListNo or its special type.
  automixListNo = AddNewList(getTextName(kTextAutomix), true, -1, nullptr, false, nullptr, T::kAutomix, -1,
                             kSpecialListAutomix, nullptr);
  std::string const history = getTextName(kTextHistory).toStdString();
  addStartupLine(historyNode, history.c_str(), T::kHistory, specialListsNode, 4, -1, false, T::kHistory, true,
                 kSpecialListHistory);
  addStartupLine(searchNode, "Search results", T::kSearchResults, specialListsNode, 5, -1, false,
                 T::kSearchResults, false, kSpecialListSearch);
  // Comes last, since it hangs its lines under finderNode and shows the Database list, both made
  // above.
  RescanDisks();
}

void QVNodeBrowser::addFolderLine(int parent, QVString const& name, QVString const& path, int type) {
  TBrowserLine line;
  line.name = name;
  line.path = path;
  line.type = type;
  line.childrenLoaded = 0;
  setFolderLook(line, true);
  tree.AddNode(line, false, parent);
}

void QVNodeBrowser::RescanDisks() {
  Hold hold(lock_);
  cursorLine = -1;
  // The old lines go first, so a repeated scan does not list folders and volumes twice. The list
  // slots are not touched.
  tree.DeleteNodeChildrenOnly(finderNode);
  QVString const desktop =
      setup_.desktopFolder.isEmpty() ? homeFolder + QVString("Desktop") : setup_.desktopFolder;
  addFolderLine(finderNode, "Desktop", desktop, T::kFolder);
  addFolderLine(finderNode, "Home", homeFolder, T::kFolder);
  // A mount table given in the setup is read in place of the system's volumes.
  int const count = setup_.mountTable.isEmpty() ? RescanAndGetTotalVolumes()
                                                : RescanVolumesFromMountTable(setup_.mountTable.toStdString().c_str());
  for (int i = 0; i < count; ++i) {
    char name[kVolumeNameBytes] = {}, path[kVolumePathBytes] = {};
    // Preset to -1, so an entry for which GetVolume reports no kind is skipped.
    int kind = -1;
    GetVolume(i, name, path, kind);
    if (kind == -1) continue;
    addFolderLine(finderNode, QVString::fromUtf8(name), QVString::fromUtf8(path), T::kVolume);
  }
  cursorLine = 1;
  int const db = getSpecialListNo(kSpecialListDatabase);
  showInMainView(db, 0);
  showAutomixInSideList();
  treeChanged = true;
}

// --- List table ------------------------------------------------------------------------------

int QVNodeBrowser::AddNewList(QVString name, bool persist, int parentNode, TBrowserLine* line, bool expanded,
                              int* outNodeId, int listType, int listSubtype, ESpecialListType specialType,
                              std::shared_ptr<QVBrowserCustomData> customData) {
  Hold hold(lock_);
  int slot = -1;
  // The lowest free slot is taken, and its number is the list number. Numbers stay fixed while a
  // list lives but are reused after a deletion, so one kept beyond that may mean another list.
  for (int i = 0; i < kMaxLists && slot < 0; ++i)
    if (!lists[i].list) slot = i;
  if (slot < 0) {
    QVLOG("no empty space found");
    return -1;
  }
  QVList* list = QVList::create(name, persist, listType, listSubtype);
  if (!list) {
    QVLOG("constructor memory failed");
    return -1;
  }
  TBrowserListSlot& s = lists[slot];
  s.list = list;
  s.nodeId = -1;
  // Without both a parent and a line, nodeId stays -1 and outNodeId is not written. The caller's
  // own line receives the list number too.
  if (parentNode >= 0 && line) {
    line->listNo = slot;
    TBrowserLine copy = *line;
    copy.customData = customData;
    s.nodeId = tree.AddNode(copy, expanded, parentNode);
    if (outNodeId) *outNodeId = s.nodeId;
  }
  s.specialType = specialType;
  // Moved only here, after the tree line has taken its own reference; moving it earlier would
  // leave that line without the data.
  s.customData = std::move(customData);
  ++listCount;
  return slot;
}

void QVNodeBrowser::deleteListSlot(int listNo) {
  TBrowserListSlot& s = lists[listNo];
  // A view must not be left drawing a deleted list: the Database takes its place at once.
  if (listView) listView->forceInitWhenNotVisible();  // a list asked for becomes the shown one
  if (listView && listView->shownList() == s.list) {
    // The second forceInitWhenNotVisible call carries this request out at once, before the list is
    // deleted below.
    showInMainView(getSpecialListNo(kSpecialListDatabase), 0);
    listView->forceInitWhenNotVisible();
  }
  // The list is taken out of the registry while the object still exists. Resetting the slot
  // afterwards makes its list pointer null, which is how AddNewList recognises a free slot.
  QVList::removeList(s.list);
  delete s.list;
  s = TBrowserListSlot();
  --listCount;
}

int QVNodeBrowser::nodeOrCursor(int nodeId) {
  // -1 stands for the line under the cursor. The answer is -1 again when the cursor is on no
  // displayed line; other ids pass through without a check.
  if (nodeId != -1) return nodeId;
  if (cursorLine < 0 || cursorLine >= (int)displayLines.size()) return -1;
  return displayLines[cursorLine].nodeId;
}

int QVNodeBrowser::addList(QVString name, int* outNodeId) {
  if (name.isEmpty()) {
    QVString const defaultName = getTextName(kTextNewListDefaultName);
    name = showGetTextFromUserDialog(getTextName(kTextListName), getTextName(kTextEnterNewListName), defaultName);
    // Numbers only a default name accepted unchanged in the dialog, with no space before the
    // number: the first gets "1". A name passed in by the caller is used as it is, and deleting
    // lists does not lower the counter.
    if (!name.isEmpty() && name == defaultName) {
      QVString numbered;
      numbered.printf("%d", ++listNameDefaultNumber);
      name = defaultName + numbered;
    }
  }
  if (name.isEmpty()) return -1;
  // Taken after the dialog has closed, so other users of the lock do not wait while someone types.
  Hold hold(lock_);
  TBrowserLine line;
  line.name = name;
  line.type = T::kUserList;
  line.icon = QVBrowserIcon::kUserList;
  int node = -1;
  int const slot = AddNewList(name, true, userListsNode, &line, false, &node, T::kUserList, -1, kSpecialListNone,
                              nullptr);
  if (slot < 0) return -1;
  if (outNodeId) *outNodeId = node;
  int index = -1;
  // An already expanded branch is left alone, and a collapsed one is opened so that the new line
  // can be seen.
  if (displayNodeAt(userListsNode, index) && !displayLines[index].expanded) ExpandNode(userListsNode);
  cursorLine = -1;
  // The selection is remembered by node id, because a line's position can shift when the tree
  // changes.
  pendingSelectNode = node;
  treeChanged = true;
  return slot;
}

void QVNodeBrowser::deleteList(int nodeId, bool confirm) {
  int node;
  TBrowserLine line;
  bool expanded = false;
  {
    Hold hold(lock_);
    node = nodeOrCursor(nodeId);
    // Only user lists pass; built-in lists, folders and volumes are left alone, and so is an id
    // that is not in the tree.
    if (!tree.GetNode(node, line, expanded) || line.type != T::kUserList) return;
  }
  if (confirm && !showConfirmationDialog(getTextName(kTextConfirmDeleteList), "")) return;
  Hold hold(lock_);
  // The lock was free while the dialog was open, so the node may be gone by now; reading it again
  // also brings its present list number.
  if (!tree.GetNode(node, line, expanded)) return;
  int const db = getSpecialListNo(kSpecialListDatabase);
  // The main view moves to the Database before the list is deleted; deleteListSlot checks the view
  // once more in case the list is still shown.
  showInMainView(db, 0);
  int const listNo = line.listNo;
  if (listNo >= 0 && listNo < kMaxLists && lists[listNo].list) deleteListSlot(listNo);
  tree.DeleteNodeAndChildren(node);
  cursorLine = 1;
  treeChanged = true;
}

void QVNodeBrowser::renameList(int nodeId, QVString name) {
  int node;
  TBrowserLine line;
  bool expanded = false;
  {
    Hold hold(lock_);
    node = nodeOrCursor(nodeId);
    if (!tree.GetNode(node, line, expanded) || line.type != T::kUserList) return;
  }
  if (name.isEmpty()) name = showGetTextFromUserDialog(getTextName(kTextEditListName), getTextName(kTextEnterNewListName), line.name);
  if (name.isEmpty()) return;
  Hold hold(lock_);
  // Read again after the dialog, so that SetNode writes back the node's current fields with only
  // the name changed.
  if (!tree.GetNode(node, line, expanded)) return;
  line.name = name;
  tree.SetNode(node, line, expanded);
  // The name lives in three places: the tree node, the list itself and the copy in displayLines.
  // All three are set here, so none shows the old name.
  if (line.listNo >= 0 && line.listNo < kMaxLists && lists[line.listNo].list) lists[line.listNo].list->rename(name);
  int index = -1;
  if (displayNodeAt(node, index)) displayLines[index].line.name = name;
  treeChanged = true;
}

// Built-in types answer with the list made by the start-up scan, so loading them creates no second
// one. Only a user list gets a new slot and tree line; an unknown type, or a full table, gives
// null.
QVList* QVNodeBrowser::loadListCallback(QVString const& name, int listType, int listSubtype) {
  Hold hold(lock_);
  auto listOfNode = [&](int node) -> QVList* {
    // A negative node is answered here, since getListNoFromNodeId would log it as an error.
    int const no = node < 0 ? -1 : getListNoFromNodeId(node);
    return no < 0 ? nullptr : lists[no].list;
  };
  switch (listType) {
    case T::kFinder:
      return getSpecialList(kSpecialListFinder);
    case T::kDatabase:
      return getSpecialList(kSpecialListDatabase);
    case T::kHistory:
      return getSpecialList(kSpecialListHistory);
    case T::kAutomix:
      return getSpecialList(kSpecialListAutomix);
    case T::kSearchResults:
      return listOfNode(searchNode);
    case T::kSpecial213:
    case T::kSpecial214:
    case T::kSpecial216:
      return nullptr;  // never made here
    case T::kUserList: {
      TBrowserLine line;
      line.name = name;
      line.type = T::kUserList;
      line.icon = QVBrowserIcon::kUserList;
      int const slot = AddNewList(name, true, userListsNode, &line, false, nullptr, T::kUserList, listSubtype,
                                  kSpecialListNone, nullptr);
      treeChanged = true;
      return slot < 0 ? nullptr : lists[slot].list;
    }
    default:
      return nullptr;
  }
}

QVList* QVNodeBrowser::getSpecialList(ESpecialListType type) {
  int const no = getSpecialListNo(type);
  return no < 0 ? nullptr : lists[no].list;
}

int QVNodeBrowser::getSpecialListNo(ESpecialListType type) {
  Hold hold(lock_);
  // Slots without a list are skipped, and the lowest slot of the type wins. For kSpecialListNone
  // that would be the first ordinary list.
  for (int i = 0; i < kMaxLists; ++i)
    if (lists[i].list && lists[i].specialType == type) return i;
  return -1;
}

ESpecialListType QVNodeBrowser::getSpecialListType(int listNo) {
  if (listNo < 0 || listNo >= kMaxLists) return kSpecialListNone;
  Hold hold(lock_);
  return lists[listNo].specialType;
}

int QVNodeBrowser::getListNoFromNodeId(int nodeId) {
  if (nodeId < 0) {
    QVLOG("ERROR: getnode nodeId=%d", nodeId);
    return -1;
  }
  Hold hold(lock_);
  TBrowserLine line;
  bool expanded = false;
  if (!tree.GetNode(nodeId, line, expanded)) {
    QVLOG("ERROR: getnode stop (-1)");
    return -1;
  }
  // A node without a list, such as a folder, gives -1 without a log entry, unlike a bad or unknown
  // node id.
  if (line.listNo < 0 || line.listNo >= kMaxLists || !lists[line.listNo].list) return -1;
  return line.listNo;
}

TBrowserListSlot QVNodeBrowser::getListSlot(int listNo) {
  if (listNo < 0 || listNo >= kMaxLists) return {};
  Hold hold(lock_);
  // The copy is made under the lock, but its list pointer still belongs to the browser and is
  // valid only until that slot is deleted.
  return lists[listNo];
}

bool QVNodeBrowser::getTreeNode(int nodeId, TBrowserLine& line, bool& expanded) {
  Hold hold(lock_);
  return tree.GetNode(nodeId, line, expanded);
}
