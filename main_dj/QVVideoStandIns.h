// Stand-ins for pieces another part of the application provides, so that the overlay editor
// builds and runs on its own: the event-catching dialog every generated layout fills, and
// the flag shutdown sets when it begins. Replaced by the real ones when they exist.
#pragma once

#include <wx/dialog.h>

#include <atomic>

// The dialog the generated layouts fill. The real one dispatches its controls' events by
// window id; the overlay editor binds its own handlers (bindOverlayEditorHandlers).
class CCatchEventsDialog : public wxDialog {
 public:
  CCatchEventsDialog(wxWindow* parent, wxWindowID id, wxString const& title, wxPoint const& pos = wxDefaultPosition,
                     wxSize const& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE,
                     wxString const& name = wxASCII_STR(wxDialogNameStr))
      : wxDialog(parent, id, title, pos, size, style, name) {}
};

// Set once shutdown has begun: no overlay refresh reaches the video output after it.
extern std::atomic<bool> deinitStarted;
