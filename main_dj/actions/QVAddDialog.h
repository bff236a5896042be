// The add dialog's window: a message over four buttons (files, a folder, the iTunes library, a
// list file), each ending the modal loop with its window id. Escape and the close box end it
// with wxID_CANCEL, which adds nothing.
#pragma once

#include <wx/dialog.h>

class CEventsAddDialog : public wxDialog {
 public:
  CEventsAddDialog(wxWindow* parent, wxString const& message);

 private:
  void onCharHook(wxKeyEvent& event);
};
