/*
 * Builds the fixed layout of canvas over button and switches it between windowed and full screen.
 * Showing and hiding funnel through the Show override, which first has the canvas publish its
 * surface and then reports a real change to the owner's callback. The button and the canvas, which
 * holds this window as its full-screen switch, lead to the same toggle. Stored positions are
 * pulled onto an attached display before the window moves.
 */
#include "gui_nodes/video/QVVideoWindow.h"

#include <wx/button.h>
#include <wx/display.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr int kX = 16;
constexpr int kY = 100;
constexpr int kWidth = 400;
constexpr int kHeight = 295;
wxRect const kCanvasRect(0, 0, 400, 225);
// Centred under the canvas: (400 - 192) / 2 = 104, with a gap of 4 below the canvas's 225 rows.
wxRect const kButtonRect(104, 229, 192, 24);
wxSize const kClientSize(400, 263);
int const kCanvasAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};

long const kStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxCLIP_CHILDREN | wxFRAME_TOOL_WINDOW |
                    wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR;

// GetRight and GetBottom are inclusive, so a 1920 wide display at 0 limits x to 1919. The
// rectangle must not be empty, since std::clamp needs low <= high.
wxPoint nearestPointOf(wxRect const& rect, wxPoint const& p) {
  return wxPoint(std::clamp(p.x, rect.GetLeft(), rect.GetRight()), std::clamp(p.y, rect.GetTop(), rect.GetBottom()));
}

// Squares are taken in 64 bits: a distance of 50000 squared no longer fits an int.
long long squaredDistance(wxPoint const& a, wxPoint const& b) {
  long long const dx = a.x - b.x;
  long long const dy = a.y - b.y;
  return dx * dx + dy * dy;
}

std::vector<wxRect> visibleDisplays() {
  std::vector<wxRect> rects;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) rects.push_back(wxDisplay(i).GetGeometry());
  return rects;
}

}  // namespace

// With one 1920x1080 display at the origin, (2500, 300) becomes (1919, 300). A corner already on a
// display has distance 0 and stays; on a tie the earlier display wins.
wxPoint clampOntoDisplays(wxPoint const& corner, std::vector<wxRect> const& displays) {
  wxPoint best = corner;
  long long bestDistance = std::numeric_limits<long long>::max();
  for (wxRect const& display : displays) {
    wxPoint const candidate = nearestPointOf(display, corner);
    long long const distance = squaredDistance(candidate, corner);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  return best;
}

QVVideoWindow::QVVideoWindow(wxWindow* parent, wxString const& title,
                             std::function<void(bool shown)> onShownChanged)
    : wxFrame(parent, wxID_ANY, title, wxPoint(kX, kY), wxSize(kWidth, kHeight), kStyle),
      onShownChanged_(std::move(onShownChanged)) {
  button_ = new wxButton(this, kFullScreenButtonId, "Fullscreen", kButtonRect.GetPosition(), kButtonRect.GetSize());
  canvas_ = new QVGLCanvas(this, wxID_ANY, kCanvasAttributes, kCanvasRect.GetPosition(), kCanvasRect.GetSize(), 0);
  canvas_->setFullScreenSwitch(this);
  // The constructor's size includes the frame's decorations, while the layout is in client
  // coordinates.
  SetClientSize(kClientSize);
  Bind(wxEVT_CLOSE_WINDOW, &QVVideoWindow::OnClose, this);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { toggleFullScreen(); }, kFullScreenButtonId);
}

void QVVideoWindow::GetVideoWindowPos(int& x, int& y, int& w, int& h, int& fullScreen) const {
  wxPoint const pos = GetPosition();
  wxSize const size = GetSize();
  x = pos.x;
  y = pos.y;
  w = size.GetWidth();
  h = size.GetHeight();
  fullScreen = fullScreen_ ? 1 : 0;
}

void QVVideoWindow::SetVideoWindowPos(int x, int y, int w, int h) {
  if (x >= 0 && y >= 0) {
    // A place stored on a display since unplugged would leave the window out of reach.
    Move(clampOntoDisplays(wxPoint(x, y), visibleDisplays()));
  }
  if (w > 0 && h > 0) SetSize(w, h);
}

bool QVVideoWindow::Show(bool show) {
  bool const changed = wxFrame::Show(show);
  if (canvas_ != nullptr) canvas_->publishSurface();
  if (changed && onShownChanged_) onShownChanged_(show);
  return changed;
}

void QVVideoWindow::toggleFullScreen() {
  fullScreen_ = !fullScreen_;
  if (fullScreen_) {
    // A window lying on no display falls back to the first one.
    int const index = wxDisplay::GetFromWindow(this);
    wxRect const screen = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetGeometry();
    button_->Hide();
    ShowFullScreen(true, wxFULLSCREEN_ALL);
    canvas_->SetSize(0, 0, screen.GetWidth(), screen.GetHeight());
    canvas_->SetCursor(wxCursor(wxCURSOR_BLANK));
  } else {
    ShowFullScreen(false, wxFULLSCREEN_ALL);
    canvas_->SetCursor(wxNullCursor);
    canvas_->SetSize(kCanvasRect);
    button_->Show();
    SetClientSize(kClientSize);
    // Some window managers (and none at all) size the window back only after this returns.
    CallAfter([this] {
      // The flag is read again because the user may have returned to full screen before this runs.
      if (!fullScreen_) SetClientSize(kClientSize);
    });
  }
}

void QVVideoWindow::OnClose(wxCloseEvent& event) {
  // A forced close cannot be vetoed, so the window really goes.
  if (!event.CanVeto()) {
    Destroy();
    return;
  }
  // Rendering goes on into the hidden window; the video buttons bring it back.
  event.Veto();
  // Hide calls Show(false), so the canvas and the owner hear of this too.
  Hide();
}
