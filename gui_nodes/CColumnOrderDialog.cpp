/*
 * Shows a playlist view's column titles in a list box and moves the selected one up or down on a
 * button press. The view holds the order: each press changes it there first, then the list is
 * refilled from it.
 */
#include "gui_nodes/CColumnOrderDialog.h"

#include <wx/listbox.h>

#include "gui_nodes/QVNodePlaylist.h"

CColumnOrderDialog::CColumnOrderDialog(wxWindow* parent, QVNodePlaylist* playlist)
    : CCatchEventsDialog(parent, wxID_ANY, "Reorder columns"), columnsPlaylist_(playlist) {
  OrderColumnsDialogFunc(this, true, true);
}

CCatchEventsDialog::ButtonUse CColumnOrderDialog::onButton(int id) {
  if (id != kMoveUpId && id != kMoveDownId) return ButtonUse::Unknown;
  moveSelectedColumn(id == kMoveUpId);
  return ButtonUse::Known;
}

void CColumnOrderDialog::fillColumnList(int selected) {
  auto* list = dynamic_cast<wxListBox*>(FindWindow(kColumnsListId));
  if (list == nullptr || columnsPlaylist_ == nullptr) return;
  list->Clear();
  // Rows are added in the order of the titles, so a row number serves as the column index in
  // moveSelectedColumn.
  for (QVString const& title : columnsPlaylist_->columnTitles()) list->Append(wxString::FromUTF8(title.toStdString()));
  if (selected >= 0 && selected < static_cast<int>(list->GetCount())) list->SetSelection(selected);
}

void CColumnOrderDialog::moveSelectedColumn(bool up) {
  auto* list = dynamic_cast<wxListBox*>(FindWindow(kColumnsListId));
  if (list == nullptr || columnsPlaylist_ == nullptr) return;
  int const index = list->GetSelection();
  // A refused move leaves the list and its selection alone; moving row 2 up succeeds with row 1
  // selected.
  if (!columnsPlaylist_->moveColumnAndRefresh(index, up)) return;
  // The moved title stays selected, so further presses keep moving it.
  fillColumnList(up ? index - 1 : index + 1);
}

void ShowReorderColumnsDialog(wxWindow* parent, QVNodePlaylist* playlist) {
  if (playlist == nullptr) return;
  CColumnOrderDialog dialog(parent, playlist);
  dialog.fillColumnList(-1);
  dialog.CentreOnParent(wxBOTH);
  dialog.ShowModal();
}
