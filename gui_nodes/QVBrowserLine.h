// The records of the library browser: one line of its tree, a slot of its list table, a
// visible row and a favourite folder, with the codes that name their kinds. Plain values,
// copied freely; a line's custom data is shared with the list slot it belongs to.
#pragma once

#include <memory>

#include "common/QVString.h"

class QVBrowserPlugin;
class QVList;

// Per-list data a plug-in attaches to its lines (the iTunes playlist index, for one).
struct QVBrowserCustomData {
  virtual ~QVBrowserCustomData() = default;
};

// Line type codes.
namespace QVBrowserLineType {
constexpr int kPlugin = -1;
constexpr int kRoot = 0;
constexpr int kFinder = 10;
constexpr int kFavorites = 11;
constexpr int kVolume = 100;
constexpr int kFolderReloaded = 101;  // sub-folders dropped on collapse, read again on expansion
constexpr int kFolderLeaf = 110;
constexpr int kFavoriteLeaf = 111;
constexpr int kFolder = 120;
constexpr int kFavorite = 121;
constexpr int kDatabase = 200;
constexpr int kHistory = 202;
constexpr int kSpecialLists = 205;
constexpr int kUserLists = 206;
constexpr int kUserList = 210;
constexpr int kAutomix = 212;
constexpr int kSpecial213 = 213;
constexpr int kSpecial214 = 214;
constexpr int kSearchResults = 215;
constexpr int kSpecial216 = 216;
}  // namespace QVBrowserLineType

// Lines whose selection shows a folder's tracks: volumes, folders and favourites.
constexpr bool isFolderLine(int type) {
  return type >= QVBrowserLineType::kVolume && type < QVBrowserLineType::kDatabase;
}

// Icon indexes in the skin's icon strip.
namespace QVBrowserIcon {
constexpr int kUserList = 6;
constexpr int kFolder = 9;
constexpr int kFolderOpen = 10;
constexpr int kFolderWithSubFolders = 11;
}  // namespace QVBrowserIcon

enum ESpecialListType {
  kSpecialListDatabase = 0,
  kSpecialListFinder = 1,
  kSpecialListHistory = 2,
  kSpecialListAutomix = 3,
  kSpecialList213 = 4,
  kSpecialList214 = 5,
  kSpecialListSearch = 6,
  kSpecialList216 = 7,
  kSpecialListStreamingSearch = 8,
  kSpecialListNone = 9,
};

// Nodes whose expanded state the application stores between runs.
enum ESpecialNodeType {
  kSpecialNodeUserLists = 0,
  kSpecialNodePluginITunes = 1,
  kSpecialNodeFavorites = 2,
  kSpecialNodeFinder = 3,
  kSpecialNodePluginStreaming = 4,
};

enum TKnownBrowserPluginId { kBrowserPluginITunes = 1, kBrowserPluginStreaming = 2 };

struct TBrowserLine {
  QVString name;
  QVString path;  // folder lines only
  int type = 0;
  int childrenLoaded = 1;
  bool expandable = false;
  int listNo = -1;
  int icon = 0;
  int iconExpanded = -1;
  QVBrowserPlugin* plugin = nullptr;
  std::shared_ptr<QVBrowserCustomData> customData;
};

// A folder line opens only when it has sub-folders, and looks it.
inline void setFolderLook(TBrowserLine& line, bool hasSubFolders) {
  line.expandable = hasSubFolders;
  line.icon = hasSubFolders ? QVBrowserIcon::kFolderWithSubFolders : QVBrowserIcon::kFolder;
  line.iconExpanded = hasSubFolders ? QVBrowserIcon::kFolderOpen : -1;
}

struct TBrowserListSlot {
  QVList* list = nullptr;  // null: free
  ESpecialListType specialType = kSpecialListNone;
  int nodeId = -1;
  std::shared_ptr<QVBrowserCustomData> customData;
};

struct TBrowserDisplayLine {
  TBrowserLine line;
  int nodeId = -1;
  int depth = 0;
  bool expanded = false;
};

struct TBrowserFavorite {
  QVString name;
  QVString path;
  int type = QVBrowserLineType::kFavorite;
};
