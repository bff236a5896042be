// The browser's favourite folders and their file: a header, one "fav" element per favourite
// in table order, each attribute escaped whole (names and paths of any length), written to a
// temporary file and renamed, so a crash or a full disk mid-save keeps the previous file.
#include <libxml/tree.h>

#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "common/XMLHelpers.h"
#include "gui_nodes/QVNodeBrowser.h"

void QVNodeBrowser::addFavorite(QVString name, QVString path, int type, int, int silent) {
  Hold hold(lock_);
  int slot = -1;
  for (int i = 0; i < kMaxFavorites && slot < 0; ++i)
    if (!favorites[i]) slot = i;
  if (slot < 0) return;
  bool const sub = findDirHasSubdirs(path);
  TBrowserLine line;
  line.name = name;
  line.path = path;
  line.type = type;
  line.childrenLoaded = 0;
  setFolderLook(line, sub);
  tree.AddNode(line, false, favoritesNode);
  favorites[slot] = std::make_unique<TBrowserFavorite>(TBrowserFavorite{name, path, type});
  if (silent == 0) treeChanged = true;
}

void QVNodeBrowser::removeFavorite(QVString path, int nodeId) {
  Hold hold(lock_);
  tree.DeleteNodeAndChildren(nodeId);
  cursorLine = -1;
  for (auto& f : favorites) {
    if (!f || !(f->path == path)) continue;
    f.reset();
    break;
  }
  treeChanged = true;
}

void QVNodeBrowser::loadFavorites(QVString const& file) {
  std::string const path = file.toStdString();
  if (!FileExists(file)) {
    QVLOG("loadFavorites xml file not found");
    return;
  }
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  if (!openXMLFile(path.c_str(), "favorites", &doc, &node, 1, 0)) {
    QVLOG("loadFavorites xml file not loaded");
    unreadableFavorites_.markUnreadable(path);
    Hold hold(lock_);
    unreadableFavoritesFile_ = file;
    return;
  }
  Hold hold(lock_);
  unreadableFavoritesFile_ = QVString();
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, BAD_CAST "fav") != 0) continue;
    addFavorite(decodeStrNode2(node, "name"), decodeStrNode2(node, "path"), decodeIntNode(node, "type"), 0, 1);
  }
  closeXMLFile(doc);
  treeChanged = true;
}

void QVNodeBrowser::saveFavorites(QVString const& file) {
  Hold hold(lock_);
  // A file that would not load stays for the user to mend, unless there is something new to keep.
  if (file == unreadableFavoritesFile_ && getFavoriteCount() == 0) {
    QVLOG("saveFavorites: keeping the unreadable favourites file as it is");
    return;
  }
  if (!unreadableFavorites_.keepBeforeSaving(file.toStdString())) return;
  QVXmlFileWriter writer(file.toStdString());
  std::ostream& out = writer.out();
  out << "<favorites version=\"1\">\n";
  for (auto const& f : favorites) {
    if (!f) continue;
    out << "<fav name=\"" << EscapeStrForXML(f->name.toStdString()) << "\" path=\""
        << EscapeStrForXML(f->path.toStdString()) << "\" type=\"" << f->type << "\" />\n";
  }
  out << "</favorites>\n";
  // The table is emptied only once the file is safely in place; a failed save keeps it.
  if (!writer.commit()) return;
  for (auto& f : favorites) f.reset();
}

int QVNodeBrowser::getFavoriteCount() const {
  int n = 0;
  for (auto const& f : favorites)
    if (f) ++n;
  return n;
}

TBrowserFavorite const* QVNodeBrowser::getFavorite(int index) const {
  for (auto const& f : favorites)
    if (f && index-- == 0) return f.get();
  return nullptr;
}
