// The column order dialog: the view's column titles in display order, and Move Up and Move
// Down, which reorder the view's columns at once. Modal, over the main frame.
// Main thread only.
#pragma once

#include "gui/CCatchEventsDialog.h"
#include "gui/QVDialogLayouts.h"

class QVDrawNode;
class QVNodePlaylist;
struct TQVHandlerTable;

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

// Runs the column order dialog (modal) for a track list view; nothing for null.
void ShowReorderColumnsDialog(QVNodePlaylist* playlist);
// The view's column-order handler: node is the track list view.
void showReorderColumnsDialog(int, int, int, QVDrawNode* node);

// The list header's column-order slot.
TQVHandlerTable columnOrderDialogHandlers();
