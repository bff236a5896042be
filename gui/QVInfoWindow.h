// QVInfoWindow: the information window the application opens from its info action. It
// lives for the whole run: its close box only hides it. Main thread only; it draws with the
// toolkit, not with OpenGL.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/image.h>

class QVInfoWindow : public wxFrame {
 public:
  QVInfoWindow(wxWindow* parent, int id, wxString const& title, wxPoint const& position, wxSize const& size,
               long style, wxString const& name);

  // Shows the picture at its own size. Returns 1 even when the file cannot be read (then it
  // logs it and shows a neutral placeholder): callers do not look at the result.
  int loadImage(wxString file);

 private:
  void onClose(wxCloseEvent& event);
  void onPaint(wxPaintEvent& event);
  void onEraseBackground(wxEraseEvent&) {}

  wxImage image_;
  wxBitmap bitmap_;
};
