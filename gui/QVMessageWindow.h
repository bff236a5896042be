// The small window that stays up while the application works without a responsive main
// window: "Loading..." at start-up, "Saving..." at shutdown. It shows the named picture from
// the resources' images folder when there is one, else the message in a larger font. Not
// modal: the caller gets the window at once and destroys it when the work is done. Its notice
// form carries a user notice (QVUserNoticeDisplay) with a caption and an OK button.
// Main thread only. `parent` is the main window, null before it exists.
#pragma once

#include <wx/string.h>

class wxFrame;
class wxWindow;

wxFrame* showSpecialMessageWindow(wxWindow* parent, wxString const& title, wxString const& text,
                                  wxString const& picture, int value, bool flag);

// The message in the text window's larger font, in a window with a caption and an OK button,
// above `parent`. Not modal; OK or the close box destroys it.
wxFrame* showNoticeWindow(wxWindow* parent, wxString const& text);
inline constexpr char kNoticeWindowTitle[] = "Velmorant notice";
