#include "gui/QVMessageWindow.h"

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/dcscreen.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <algorithm>

#include "common/AppFolders.h"
#include "gui/QVImageFrame.h"

namespace {

constexpr int kMargin = 32;
// A notice's lines are broken to fit this width, so that its window stays on any screen.
constexpr int kNoticeTextWidth = 560;

// The message at (32, 32) in 1.5 times the text's font, the frame's client area fitted
// around it with the same margin below and right, plus `extraHeight` for what follows.
wxStaticText* placeMessage(wxFrame* frame, wxString const& message, int extraHeight) {
  // A frame stretches its only child over the client area; the text keeps its size and margin.
  frame->Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
  auto* text = new wxStaticText(frame, wxID_ANY, message);
  wxFont font = text->GetFont();
  font.SetPointSize(static_cast<int>(font.GetPointSize() * 1.5));
  text->SetFont(font);
  // Measured in the new font directly: the toolkit applies a font to its widget later.
  wxScreenDC measure;
  measure.SetFont(font);
  wxSize size = measure.GetMultiLineTextExtent(message);
  size.x = std::max(size.x, 1);
  text->SetSize(size);
  frame->SetClientSize(size.x + 2 * kMargin, size.y + 2 * kMargin + extraHeight);
  text->Move(kMargin, kMargin);
  return text;
}

// The text with line breaks so that no line is wider than `maxWidth` in `font`: between
// words, and inside a word (a long path) that alone is wider.
wxString wrapped(wxString const& text, wxFont const& font, int maxWidth) {
  wxScreenDC measure;
  measure.SetFont(font);
  auto const fits = [&](wxString const& line) { return measure.GetTextExtent(line).x <= maxWidth; };
  wxString out, line;
  auto const endLine = [&] {
    out += (out.empty() ? "" : "\n") + line;
    line.clear();
  };
  for (wxString word : wxSplit(text, ' ', '\0')) {
    wxString const joined = line.empty() ? word : line + " " + word;
    if (fits(joined)) {
      line = joined;
      continue;
    }
    if (!line.empty()) endLine();
    while (!fits(word) && word.length() > 1) {
      size_t cut = word.length() - 1;
      while (cut > 1 && !fits(word.Left(cut))) --cut;
      line = word.Left(cut);
      endLine();
      word = word.Mid(cut);
    }
    line = word;
  }
  if (!line.empty() || out.empty()) endLine();
  return out;
}

wxFrame* showTextWindow(wxWindow* parent, wxString const& title, wxString const& message) {
  auto* frame = new wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                            wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR);
  wxStaticText* text = placeMessage(frame, message, 0);
  frame->Centre(wxBOTH);
  frame->Show();
  text->Move(kMargin, kMargin);
  return frame;
}

}  // namespace

wxFrame* showSpecialMessageWindow(wxWindow* parent, wxString const& title, wxString const& text,
                                  wxString const& picture, int value, bool flag) {
  wxString const path = wxString::FromUTF8(getResourcesDir("").toStdString().c_str()) + "images/" + picture;
  if (!picture.empty() && wxFileName::FileExists(path)) {
    auto* frame = new QVImageFrame(parent, title, path, nullptr, value, flag);
    frame->Centre(wxBOTH);
    frame->Show();
    return frame;
  }
  return showTextWindow(parent, title, text);
}

wxFrame* showNoticeWindow(wxWindow* parent, wxString const& text) {
  auto* frame = new wxFrame(parent, wxID_ANY, kNoticeWindowTitle, wxDefaultPosition, wxDefaultSize,
                            wxCAPTION | wxCLOSE_BOX | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR);
  auto* ok = new wxButton(frame, wxID_OK, "OK");
  wxSize const button = ok->GetBestSize();
  wxFont font = ok->GetFont();
  font.SetPointSize(static_cast<int>(font.GetPointSize() * 1.5));
  wxStaticText* message = placeMessage(frame, wrapped(text, font, kNoticeTextWidth), button.y + kMargin / 2);
  wxSize const client = frame->GetClientSize();
  ok->SetSize(button);
  ok->Move(client.x - kMargin - button.x, client.y - kMargin - button.y);
  ok->Bind(wxEVT_BUTTON, [frame](wxCommandEvent&) { frame->Destroy(); });
  frame->Centre(wxBOTH);
  frame->Show();
  message->Move(kMargin, kMargin);
  ok->SetFocus();
  return frame;
}
