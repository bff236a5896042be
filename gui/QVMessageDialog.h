// QVMessageDialog: the toolkit's generic message box, at least as wide as its title needs in
// a title bar. The box is as wide as its message, and a short message ("Velmorant - v5.8.3")
// left the window system too little room for the title: "About Velmorant" read "Abo... rant".
// Main thread only.
#pragma once

#include <wx/msgdlg.h>  // the base the generic box builds on
#include <wx/generic/msgdlgg.h>

class QVMessageDialog : public wxGenericMessageDialog {
 public:
  QVMessageDialog(wxWindow* parent, wxString const& message, wxString const& title, long style);

  // The width a window needs for `title` in its title bar: the title in a bold face of the
  // window's font, and room for the bar's buttons and margins.
  static int titleBarWidth(wxWindow const& window, wxString const& title);

 protected:
  // The toolkit's hook into the box's layout, made when it is first shown.
  void AddMessageDialogDetails(wxSizer* sizer) override;
};
