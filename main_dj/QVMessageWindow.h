// The small window that stays up while the application works without a responsive main
// window: "Loading..." at start-up, "Saving..." at shutdown. It shows the named picture from
// the resources' images folder when there is one, else the message in a larger font. Not
// modal: the caller gets the window at once and destroys it when the work is done. Its notice
// form carries a user notice (QVUserNoticeDisplay) with a caption and an OK button.
// Main thread only; works before the main frame exists (no parent then).
#pragma once

#include <wx/string.h>

class wxFrame;

// The extra arguments some callers pass are accepted and ignored.
wxFrame* showSpecialMessageWindow(wxString const& title, wxString const& text, wxString const& picture, int value,
                                  bool flag, int = 0, bool = false, bool = false, void* = nullptr);

// The message in the text window's larger font, in a window with a caption and an OK button,
// above the main frame. Not modal; OK or the close box destroys it.
wxFrame* showNoticeWindow(wxString const& text);
inline constexpr char kNoticeWindowTitle[] = "Velmorant notice";
