/*
 * Builds a tree branch with one line per playlist and fills a playlist's list on its first left
 * click. The link between the two steps is the custom data given to each list slot, which holds
 * the playlist's index and a loaded flag. Without a usable library or a playlist no branch is
 * made.
 */
#include "gui_nodes/QVBrowserPluginiTunes.h"

#include <memory>

#include "common/itunes/QViTunes.h"
#include "gui_nodes/QVNodeBrowser.h"

QVBrowserPluginiTunes::QVBrowserPluginiTunes(QVNodeBrowser* owner, QViTunes* library)
    : QVBrowserPlugin(owner), library_(library) {}

void QVBrowserPluginiTunes::init(int parentNode) {
  if (!library_ || !library_->isOK()) return;
  int const count = (int)library_->getPlaylists().size();
  if (count <= 0) return;
  TBrowserLine line;
  line.name = "iTunes";
  line.type = QVBrowserLineType::kPlugin;
  line.childrenLoaded = 1;
  line.expandable = true;
  line.icon = kIcon;
  line.plugin = this;
  nodeId = browser->getTree().AddNode(line, true, parentNode);
  // The same record serves as the template for the playlist lines, which have nothing to open.
  line.expandable = false;
  for (int i = 0; i < count; ++i) {
    QVString name;
    library_->getListDetails(i, &name, nullptr);
    line.name = name;
    browser->AddNewList(name, false, nodeId, &line, true, nullptr, -1, -1, kSpecialListNone,
                        std::make_shared<QVBrowserListData_iTunes>(i, false));
  }
}

void QVBrowserPluginiTunes::clicked(int row, bool rightButton, float, float) {
  if (rightButton || !library_) return;
  int const listNo = browser->getDisplayLine(row).line.listNo;
  if (listNo < 0 || listNo >= QVNodeBrowser::kMaxLists) return;
  // The slot is a copy, but its custom data is shared, so setting the flag below lasts beyond this
  // call.
  TBrowserListSlot const slot = browser->getListSlot(listNo);
  auto* data = dynamic_cast<QVBrowserListData_iTunes*>(slot.customData.get());
  if (!data || data->listIndex < 0 || data->loaded || !slot.list) return;
  // Set before the import, whose outcome is not checked: later clicks never import again.
  data->loaded = true;
  library_->importIntoList(slot.list, data->listIndex);
}
