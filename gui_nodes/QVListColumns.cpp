/*
 * Keeps a list view's columns in one vector whose order is the display order, guarded by a lock
 * that readers share and changes hold exclusively. The built-in defaults fill it first; a column
 * file can then replace the set, and saving writes the current set back in the same XML form.
 * Width and visibility changes adjust a running total instead of summing again, and layout changes
 * raise the flag that asks for a header repaint. Resizing and the hit test count visible columns
 * only, while moves, visibility and menu ids count hidden ones too.
 */
#include "gui_nodes/QVListColumns.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "actions_dj/Translations.h"
#include "common/QVLogging.h"
#include "common/XMLHelpers.h"
#include "gui_nodes/QVListTexts.h"
#include "tags/QVTag.h"

namespace {

constexpr int kTagTitleTextBase = 27;  // text id of the first tag title, "txt_tag_no"
constexpr int kBorderGrabPx = 4;

struct DefaultColumn {
  TagFieldTypes field;
  bool allowhide;
  int width;
  int minwidth;
  int align;
};

constexpr DefaultColumn kDefaults[kTagFieldCount] = {
    {TagFieldTypes::numb, false, 60, 60, 3},  {TagFieldTypes::arti, false, 110, 30, 7},
    {TagFieldTypes::titl, false, 150, 30, 7}, {TagFieldTypes::bpmt, true, 42, 30, 3},
    {TagFieldTypes::time, true, 42, 30, 3},   {TagFieldTypes::genr, true, 73, 30, 7},
    {TagFieldTypes::pkey, true, 60, 30, 7},   {TagFieldTypes::comm, true, 100, 30, 7},
    {TagFieldTypes::albm, true, 100, 30, 7},  {TagFieldTypes::trck, true, 42, 30, 3},
    {TagFieldTypes::year, true, 42, 30, 3},   {TagFieldTypes::fnam, true, 200, 30, 7},
};

int sumVisibleWidths(std::vector<QVListColumns::Column> const& columns) {
  int total = 0;
  for (auto const& c : columns)
    if (c.visible) total += c.width;
  return total;
}

char const* flag(bool on) { return on ? "1" : "0"; }

// One "column" element, or nothing when its tag field is missing or unknown.
bool readColumn(xmlNode* node, QVListColumns::Column& out) {
  bool found = false;
  QVString const id = decodeStrNode2(node, "actualColumn", &found);
  int const field = found ? QVTag::getTagID(id.toStdString().c_str()) : -1;
  if (field < 0 || field >= kTagFieldCount) return false;
  out.actualColumn = static_cast<TagFieldTypes>(field);
  out.visible = decodeBooleanNode(node, "visible");
  out.allowhide = decodeBooleanNode(node, "allowhide");
  int v = decodeIntNode(node, "width", &found);
  // A missing or too small value is replaced by the default, not raised to the limit: a width of
  // 20 loads as 100, not 30.
  out.width = (!found || v < 30) ? 100 : v;
  v = decodeIntNode(node, "minwidth", &found);
  out.minwidth = (!found || v < 10) ? 30 : v;
  v = decodeIntNode(node, "maxwidth", &found);
  out.maxwidth = (!found || v > 1000 || v < out.minwidth) ? 300 : v;
  v = decodeIntNode(node, "align", &found);
  out.align = (!found || v == -1) ? 7 : v;
  out.name = decodeStrNode2(node, "name");
  if (out.name.isEmpty()) out.name = QVListColumns::defaultTitle(out.actualColumn);
  return true;
}

}  // namespace

// The field's enum value is the offset, so the title texts must stay in the order of
// TagFieldTypes.
QVString QVListColumns::defaultTitle(TagFieldTypes field) {
  return getTextName(kTagTitleTextBase + static_cast<int>(field));
}

void QVListColumns::initColumns() {
  QVExclusiveLock hold(lock_);
  for (auto const& d : kDefaults) {
    // The table has no maximum, so each default column keeps the 300 of Column itself. All start
    // visible, which makes the first total 1021.
    Column c;
    c.name = defaultTitle(d.field);
    c.actualColumn = d.field;
    c.allowhide = d.allowhide;
    c.width = d.width;
    c.minwidth = d.minwidth;
    c.align = d.align;
    columns_.push_back(c);
  }
  totalWidth_ = sumVisibleWidths(columns_);
}

bool QVListColumns::loadColumns(QVString const& path) {
  xmlDoc* doc = nullptr;
  xmlNode* root = nullptr;
  // The file is opened before the lock is taken, so drawing is not held up while it is read from
  // disk.
  if (!openXMLFile(path.toStdString().c_str(), "columns", &doc, &root, 0, 0)) {
    QVLOG("columns file '%s' not read, keeping the columns shown", path.toDisplayText().c_str());
    return false;
  }
  {
    QVExclusiveLock hold(lock_);
    sortBlocked_ = decodeBooleanNode(root, "sortBlocked");
    resizeBlocked_ = decodeBooleanNode(root, "resizeBlocked");
    std::vector<Column> read;
    for (xmlNode* n = root->children; n; n = n->next) {
      if (n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, BAD_CAST "column") != 0) continue;
      Column c;
      if (readColumn(n, c)) read.push_back(c);
    }
    // A file whose every entry is refused leaves the columns as they were.
    if (!read.empty()) {
      columns_ = std::move(read);
      int const total = sumVisibleWidths(columns_);
      if (total > 0) totalWidth_ = total;
    }
    headerDirty_ = true;
  }
  closeXMLFile(doc);
  return true;
}

std::string QVListColumns::columnsXml() {
  std::ostringstream out;
  // The classic locale keeps digit grouping out of the numbers; another global locale could write
  // 1000 as "1,000".
  out.imbue(std::locale::classic());
  QVSharedLock hold(lock_);
  out << "<columns version=\"1\" sortBlocked=\"" << flag(sortBlocked_.load()) << "\" resizeBlocked=\""
      << flag(resizeBlocked_.load()) << "\">\n";
  for (auto const& c : columns_) {
    std::string name = c.name.toDisplayText();
    if (name.size() > 4095) name = QVString::fromUtf8(name).toDisplayText().substr(0, 4095);
    out << "<column name=\"" << EscapeStrForXML(name) << "\" visible=\"" << flag(c.visible) << "\" allowhide=\""
        << flag(c.allowhide) << "\" width=\"" << c.width << "\" minwidth=\"" << c.minwidth << "\" maxwidth=\""
        << c.maxwidth << "\" align=\"" << c.align << "\" actualColumn=\""
        << QVTag::getTagID2(static_cast<int>(c.actualColumn)) << "\" />\n";
  }
  out << "</columns>\n";
  return out.str();
}

bool QVListColumns::saveColumns(QVString const& path) {
  // The text is complete before the file is touched, so the shared hold is already released during
  // the disk write.
  std::string const body = columnsXml();
  QVXmlFileWriter file(path.toStdString());
  file.out() << body;
  if (!file.commit()) {
    QVLOG("error saving columns to '%s'", path.toDisplayText().c_str());
    return false;
  }
  return true;
}

void QVListColumns::setVisibleColumn(int index, bool visible) {
  QVExclusiveLock hold(lock_);
  if (index < 0 || index >= (int)columns_.size()) return;
  Column& c = columns_[index];
  // Without this return a repeated call would count the width twice. Hiding a 42 wide column takes
  // a total of 1021 to 979.
  if (c.visible == visible) return;
  c.visible = visible;
  totalWidth_ += visible ? c.width : -c.width;
  headerDirty_ = true;
}

// Returns a pointer into columns_, so the caller must keep the exclusive hold while using it. A
// negative or too large index matches nothing and gives null.
QVListColumns::Column* QVListColumns::visibleColumn(int visibleIndex) {
  int i = 0;
  for (auto& c : columns_) {
    if (!c.visible) continue;
    if (i++ == visibleIndex) return &c;
  }
  return nullptr;
}

void QVListColumns::resizeColumn(int visibleIndex, int width) {
  QVExclusiveLock hold(lock_);
  Column* c = visibleColumn(visibleIndex);
  if (!c) return;
  // With limits 30 and 300, asking for 20 on a column 110 wide gives 30, and the total drops by
  // 80.
  int w = std::max(width, c->minwidth);
  w = std::min(w, c->maxwidth);
  totalWidth_ += w - c->width;
  c->width = w;
  headerDirty_ = true;
}

bool QVListColumns::moveColumn(int index, bool up) {
  QVExclusiveLock hold(lock_);
  int const count = (int)columns_.size();
  // The first column cannot go up nor the last one down, as the swap would reach outside the
  // vector. The total needs no update, since order does not change it.
  if (index < 0 || index >= count || (up && index == 0) || (!up && index == count - 1)) return false;
  std::swap(columns_[index], columns_[up ? index - 1 : index + 1]);
  headerDirty_ = true;
  return true;
}

void QVListColumns::getColumnToResizeOrSort(float x, int scrollOffset, int& column, int& border, TagFieldTypes* field,
                                            int* width) {
  column = border = -1;
  QVSharedLock hold(lock_);
  // Tracks each column's right edge in view coordinates. With widths 60 and 110 and an offset of
  // 20 the edges are 40 and 150, so x = 42 lies in column 1 but still grabs border 0, only 2
  // pixels away.
  int right = -scrollOffset;
  int i = 0;
  for (auto const& c : columns_) {
    if (!c.visible) continue;
    right += c.width;
    if (column < 0 && x < right) {
      column = i;
      if (field) *field = c.actualColumn;
    }
    if (std::fabs(right - x) < kBorderGrabPx) {
      border = i;
      if (width) *width = c.width;
    }
    ++i;
  }
}

QVListMenuItems QVListColumns::headerMenuItems() {
  QVListMenuItems items;
  items.push_back({"Change columns order", kMenuChangeOrder});
  QVSharedLock hold(lock_);
  items.push_back({translatedText("txt_menu_lockcolumnsorting"), kMenuLockSorting, true, true,
                   sortBlocked_.load()});
  items.push_back(
      {translatedText("txt_menu_lockcolumnsize"), kMenuLockSize, true, true, resizeBlocked_.load()});
  items.push_back({});
  for (size_t i = 0; i < columns_.size(); ++i) {
    Column const& c = columns_[i];
    // The id carries the position in the full list, and a column that may not be hidden appears as
    // a disabled item.
    items.push_back({c.name, kMenuFirstColumn + (int)i, c.allowhide, true, c.visible});
  }
  return items;
}

bool QVListColumns::applyHeaderMenuChoice(int id, bool checked) {
  if (id == kMenuLockSize) {
    resizeBlocked_ = checked;
  } else if (id == kMenuLockSorting) {
    sortBlocked_ = checked;
  } else if (id >= kMenuFirstColumn) {
    // Id 203 means position 3, counted as when the menu was built; setVisibleColumn takes the lock
    // itself and ignores positions outside the list.
    setVisibleColumn(id - kMenuFirstColumn, checked);
  } else {
    return false;
  }
  return true;
}

std::vector<QVListColumns::Column> QVListColumns::snapshot() {
  QVSharedLock hold(lock_);
  return columns_;
}

std::vector<QVListColumns::Column> QVListColumns::visibleColumns() {
  QVSharedLock hold(lock_);
  return visibleColumnsLocked();
}

std::vector<QVListColumns::Column> QVListColumns::visibleColumnsLocked() const {
  std::vector<Column> out;
  for (auto const& c : columns_)
    if (c.visible) out.push_back(c);
  return out;
}
