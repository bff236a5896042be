// The column order dialog: the view's column titles in display order, and Move Up and Move
// Down, which reorder the view's columns at once.
#include <wx/listbox.h>

#include <vector>

#include "gui/QVDialogLayouts.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "main_dj/CCatchEventsDialog.h"
#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVMainFrame.h"

void CCatchEventsDialog::fillColumnList(int selected) {
  auto* list = dynamic_cast<wxListBox*>(FindWindow(kColumnsListId));
  if (list == nullptr || columnsPlaylist == nullptr) return;
  list->Clear();
  for (QVString const& title : columnsPlaylist->columnTitles()) list->Append(wxString::FromUTF8(title.toStdString()));
  if (selected >= 0 && selected < static_cast<int>(list->GetCount())) list->SetSelection(selected);
}

void CCatchEventsDialog::moveSelectedColumn(bool up) {
  auto* list = dynamic_cast<wxListBox*>(FindWindow(kColumnsListId));
  if (list == nullptr || columnsPlaylist == nullptr) return;
  int const index = list->GetSelection();
  if (!columnsPlaylist->moveColumnAndRefresh(index, up)) return;
  // The moved title stays selected, so further presses keep moving it.
  fillColumnList(up ? index - 1 : index + 1);
}

void ShowReorderColumnsDialog(QVNodePlaylist* playlist) {
  if (playlist == nullptr) return;
  CCatchEventsDialog dialog(static_cast<wxWindow*>(MainFrame), wxID_ANY, "Reorder columns");
  OrderColumnsDialogFunc(&dialog, true, true);
  dialog.columnsPlaylist = playlist;
  dialog.fillColumnList(-1);
  dialog.CentreOnParent(wxBOTH);
  dialog.ShowModal();
}

void showReorderColumnsDialog(int, int, int, QVDrawNode* node) {
  ShowReorderColumnsDialog(dynamic_cast<QVNodePlaylist*>(node));
}
