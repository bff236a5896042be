// QVImageFrame: a borderless, stay-on-top window showing one picture file at its own size,
// used for the application's non-modal message pictures ("Loading...", "Saving..."). A
// button release anywhere is reported to the owner as event 2. Created, shown and destroyed
// by its owner on the main thread; it draws with the toolkit, not with OpenGL.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/image.h>

class QVImageFrame;

using QVImageFrameClick = void (*)(int event, int x, int y, int button, QVImageFrame* frame);

class QVImageFrame : public wxFrame {
 public:
  static constexpr int kEventButtonReleased = 2;
  // Size of the neutral placeholder shown when the picture cannot be read, in window units.
  static constexpr int kPlaceholderSide = 64;

  QVImageFrame(wxWindow* parent, wxString const& title, wxString const& file, QVImageFrameClick clickCallback,
               int tag, bool flag);

  // Shows the picture, the "@2x." companion on a scale-2 display when there is one. false,
  // a log line and the placeholder when it cannot be read.
  bool loadImage(wxString const& file);

  int tag;    // the owner's, unused here
  bool flag;  // the owner's, unused here

 private:
  void onMouse(wxMouseEvent& event);
  void onPaint(wxPaintEvent& event);
  void onEraseBackground(wxEraseEvent&) {}
  void showBitmap(wxImage const& picture, double scale);

  QVImageFrameClick clickCallback_;
  wxImage image_;
  wxBitmap bitmap_;
};
