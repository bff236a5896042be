// The column order dialog: the view's column titles in display order, and Move Up and Move
// Down, which reorder the view's columns at once. Modal, over the window it is given.
// Main thread only.
#pragma once

#include "gui/CCatchEventsDialog.h"
#include "gui/QVDialogLayouts.h"

class QVNodePlaylist;

// The dialog's ids are its layout's.
class CColumnOrderDialog : public CCatchEventsDialog, public QVDialogLayoutIds {
 public:
  CColumnOrderDialog(wxWindow* parent, QVNodePlaylist* playlist);

  // Refills the column list from the view, selecting `selected` (-1: none).
  void fillColumnList(int selected);

 private:
  ButtonUse onButton(int id) override;
  void moveSelectedColumn(bool up);

  QVNodePlaylist* columnsPlaylist_;
};

// Runs the column order dialog (modal) over `parent` for a track list view; nothing for a null
// view.
void ShowReorderColumnsDialog(wxWindow* parent, QVNodePlaylist* playlist);
