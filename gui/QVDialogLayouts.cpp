/*
 * Builds the controls of two dialogs as nested box sizers and returns the outermost one. Each
 * function creates its controls as children of the given parent, stacks the rows from top to
 * bottom and ends in a shared helper that attaches the sizer if asked. No events are bound here:
 * whoever owns the window recognises the controls by their ids.
 */
#include "gui/QVDialogLayouts.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// The longest value the tempo field takes: six characters, three digits before the point.
constexpr char kWidestBpmText[] = "888.88";

// callFit counts only together with setSizer. Once attached, the sizer belongs to the window, so
// the caller must not delete it; otherwise the caller has to place the returned sizer itself.
// SetSizeHints also makes the fitted size the window's minimum.
wxSizer* finish(wxWindow* parent, wxSizer* outer, bool callFit, bool setSizer) {
  if (setSizer) {
    parent->SetSizer(outer);
    if (callFit) outer->SetSizeHints(parent);
  }
  return outer;
}

}  // namespace

wxSizer* EditDialogFunc(wxWindow* parent, bool callFit, bool setSizer) {
  using D = QVDialogLayoutIds;
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* valueRow = new wxBoxSizer(wxHORIZONTAL);
  valueRow->Add(new wxStaticText(parent, D::kBpmLabelId, _("BPM value"), wxDefaultPosition, wxSize(60, -1),
                                 wxALIGN_RIGHT | wxST_NO_AUTORESIZE),
                0, wxALIGN_CENTER_VERTICAL, 0);
  auto* value = new wxTextCtrl(parent, D::kBpmValueId, "000.0", wxDefaultPosition, wxSize(50, -1), wxTE_RIGHT);
  // Wide enough for the longest value the field takes, in the control's own font and frame
  // (the toolkit's padding alone takes most of 50 pixels).
  int const text = value->GetTextExtent(kWidestBpmText).GetWidth();
  // 50 is the lower bound: if the control needs 62 pixels for the widest text it gets 62, if it
  // needs 44 it stays at 50.
  value->SetMinSize(wxSize(std::max(50, value->GetSizeFromTextSize(text).GetWidth()), -1));
  valueRow->Add(value, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
  outer->Add(valueRow, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxTOP, 10);
  outer->Add(new wxButton(parent, D::kTapBeatId, _("Tap Beat"), wxDefaultPosition, wxSize(120, -1)), 0,
             wxALIGN_CENTER | wxALL, 5);
  // The order matters: the radio box reports its selection as an index into this list, 0 for
  // manual input up to 3 for above 100 BPM. The 4 below must match the number of entries, and the
  // 1 with wxRA_SPECIFY_COLS stacks them in one column.
  wxString const modes[] = {_("Manual input"), _("Automatic 75-150 BPM"), _("Automatic <100 BPM"),
                            _("Automatic >100 BPM")};
  outer->Add(new wxRadioBox(parent, D::kBpmModeId, _("Mode"), wxDefaultPosition, wxDefaultSize, 4, modes, 1,
                            wxRA_SPECIFY_COLS),
             0, wxALIGN_CENTER | wxALL, 5);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(parent, wxID_OK, _("OK"));
  ok->SetDefault();
  buttons->Add(ok, 0, wxALIGN_CENTER | wxALL, 5);
  buttons->Add(new wxButton(parent, wxID_CANCEL, _("Cancel")), 0, wxALIGN_CENTER | wxALL, 5);
  outer->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);
  return finish(parent, outer, callFit, setSizer);
}

// Unlike the tempo layout this one adds no OK or Cancel, so it offers no button that closes the
// window.
wxSizer* OrderColumnsDialogFunc(wxWindow* parent, bool callFit, bool setSizer) {
  using D = QVDialogLayoutIds;
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(new wxStaticText(parent, D::kColumnsPromptId, _("Select column and move up or down")), 0,
             wxLEFT | wxRIGHT | wxTOP, 10);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  wxArrayString placeholders;
  // Fourteen identical rows stand in for the column names, which this layout does not know.
  for (int i = 0; i < 14; ++i) placeholders.Add(_("Item"));
  row->Add(new wxListBox(parent, D::kColumnsListId, wxDefaultPosition, wxSize(140, 220), placeholders, wxLB_SINGLE), 0,
           wxALIGN_CENTER | wxALL, 5);
  auto* moves = new wxBoxSizer(wxVERTICAL);
  moves->Add(new wxButton(parent, D::kMoveUpId, _("Move Up")), 0, wxALIGN_CENTER | wxALL, 5);
  moves->Add(new wxButton(parent, D::kMoveDownId, _("Move Down")), 0, wxALIGN_CENTER | wxALL, 5);
  row->Add(moves, 0, wxALIGN_CENTER | wxALL, 5);
  outer->Add(row, 0, wxALIGN_CENTER | wxALL, 5);
  return finish(parent, outer, callFit, setSizer);
}
