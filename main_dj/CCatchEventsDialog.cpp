/*
 * Routes the events of child controls to the dialog's actions by the sender's window id. The
 * constructor binds the handlers; these compare the id with the layouts' ids and call the tempo,
 * column or overlay methods, the overlay ones being virtual. Bound handlers run before wxDialog's
 * own event table, so Skip decides whether the toolkit's handling follows. EditBPMWindow_dialog is
 * shared state, cleared both on close and on destruction.
 */
#include "main_dj/CCatchEventsDialog.h"

#include <wx/checklst.h>
#include <wx/clrpicker.h>
#include <wx/fontpicker.h>

#include <algorithm>
#include <iterator>

#include "main_dj/QVActionHandlerRegistry.h"

namespace {

template <size_t N>
bool among(int id, int const (&ids)[N]) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// A list, not a range: between 10187 and 10197 lie the overlay editor's buttons 10190 and 10195
// and its pickers 10191 and 10192.
constexpr int kOverlayRadioIds[] = {10186, 10187, 10197, 10198, 10199, 10200, 10201, 10202, 10203, 10204, 10205};

}  // namespace

CCatchEventsDialog::CCatchEventsDialog(wxWindow* parent, wxWindowID id, wxString const& title, wxPoint const& pos,
                                       wxSize const& size, long style, wxString const& name)
    : wxDialog(parent, id, title, pos, size, style, name) {
  // One drag sends many THUMBTRACK events and more at its end, so onOverlaySlider must bear
  // repeated calls for the same slider.
  for (auto type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                    wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,
                    wxEVT_SCROLL_CHANGED}) {
    Bind(type, &CCatchEventsDialog::OnSlider, this);
  }
  Bind(wxEVT_BUTTON, &CCatchEventsDialog::OnButton, this);
  Bind(wxEVT_TEXT, &CCatchEventsDialog::OnText, this);
  Bind(wxEVT_RADIOBUTTON, &CCatchEventsDialog::OnRadioButton, this);
  Bind(wxEVT_RADIOBOX, &CCatchEventsDialog::OnRadioBox, this);
  Bind(wxEVT_CHECKBOX, &CCatchEventsDialog::OnCheckBox, this);
  Bind(wxEVT_FONTPICKER_CHANGED, &CCatchEventsDialog::OnFontPicker, this);
  Bind(wxEVT_COLOURPICKER_CHANGED, &CCatchEventsDialog::OnColourPicker, this);
  Bind(wxEVT_CHECKLISTBOX, &CCatchEventsDialog::OnCheckListBox, this);
  Bind(wxEVT_LISTBOX, &CCatchEventsDialog::OnListBox, this);
  Bind(wxEVT_LISTBOX_DCLICK, &CCatchEventsDialog::OnListBoxDClick, this);
  Bind(wxEVT_CLOSE_WINDOW, &CCatchEventsDialog::OnClose, this);
  tapTimer.measurements = 0;
}

CCatchEventsDialog::~CCatchEventsDialog() {
  // A dialog destroyed without its close (its parent went first) must not stay the open one.
  if (EditBPMWindow_dialog == this) EditBPMWindow_dialog = nullptr;
}

void CCatchEventsDialog::OnSlider(wxScrollEvent& event) {
  int const id = event.GetId();
  for (int sliderId : kOverlaySliderIds) {
    if (id == sliderId) onOverlaySlider(id);
  }
  event.Skip();
}

void CCatchEventsDialog::OnButton(wxCommandEvent& event) {
  int const id = event.GetId();
  bool known = false;
  // Tested by id alone: in a dialog without a column list moveSelectedColumn returns early.
  // Marking the button known keeps the modal dialog open for further presses.
  if (id == kMoveUpId || id == kMoveDownId) {
    moveSelectedColumn(id == kMoveUpId);
    known = true;
  }
  if (isOpenTempoDialog() && id >= wxID_OK && id <= wxID_NO) {
    if (id == wxID_OK || id == wxID_YES) {
      // Returning without Skip keeps the toolkit's default handling of OK from running on a dialog
      // that is closing itself.
      applyTempoAndClose();
      return;
    }
    if (id == wxID_CANCEL || id == wxID_NO) {
      // Goes through OnClose, which clears EditBPMWindow_dialog and destroys the modeless dialog.
      Close(false);
      return;
    }
    // Apply: nothing; the remaining tests run.
  } else if (id == kTapBeatId) {
    tapBeat();
    known = true;
  }
  if (among(id, kOverlayButtonIds)) {
    onOverlayButton(id);
    known = true;
  }
  // The toolkit ends a modal dialog for its own standard buttons only; any other button
  // nobody here knows (the tag editor's Update) ends it with its own id.
  bool const standard = id >= wxID_LOWEST && id <= wxID_HIGHEST;
  // Overlay button 10178 is known, so the dialog stays open; wxID_OK is standard and goes on to
  // the toolkit; an unclaimed id outside the standard range becomes ShowModal's result.
  if (!known && !standard && IsModal()) {
    EndModal(id);
    return;
  }
  event.Skip();
}

// wxTextCtrl::SetValue sends this event too, while ChangeValue does not, so code that rewrites the
// field with SetValue comes back here.
void CCatchEventsDialog::OnText(wxCommandEvent& event) {
  if (event.GetId() == kBpmValueId) checkTempoField();
}

void CCatchEventsDialog::OnRadioButton(wxCommandEvent& event) {
  if (among(event.GetId(), kOverlayRadioIds)) onOverlayRadioButton(event.GetId());
}

void CCatchEventsDialog::OnRadioBox(wxCommandEvent& event) {
  if (event.GetId() == kBpmModeId) tempoModeChanged();
}

void CCatchEventsDialog::OnCheckBox(wxCommandEvent&) {}

void CCatchEventsDialog::OnFontPicker(wxFontPickerEvent& event) {
  if (event.GetId() == kOverlayFontId) onOverlayFontChanged();
  event.Skip();
}

void CCatchEventsDialog::OnColourPicker(wxColourPickerEvent& event) {
  if (event.GetId() == kOverlayColourId) onOverlayColourChanged();
  event.Skip();
}

void CCatchEventsDialog::OnCheckListBox(wxCommandEvent& event) {
  if (event.GetId() == kOverlayListId) onOverlayItemToggled(event.GetInt());
  event.Skip();
}

// A wxCheckListBox is also a wxListBox: the same list id arrives here for a selection and in
// OnCheckListBox for a tick.
void CCatchEventsDialog::OnListBox(wxCommandEvent& event) {
  if (event.GetId() == kOverlayListId) onOverlayItemSelected(event.GetInt());
  event.Skip();
}

void CCatchEventsDialog::OnListBoxDClick(wxCommandEvent& event) { event.Skip(); }

void CCatchEventsDialog::OnClose(wxCloseEvent& event) {
  // Cleared before Destroy, which for a top-level window delays the deletion: until then nobody
  // may find the closing dialog as the open one.
  if (EditBPMWindow_dialog == this) EditBPMWindow_dialog = nullptr;
  if (IsModal()) {
    // The toolkit's own close ends the modal loop with Cancel.
    event.Skip();
    return;
  }
  // Reached only when modeless. A modal dialog lives on its opener's stack and must not be deleted
  // here.
  Destroy();
}

TQVHandlerTable catchEventsDialogHandlers() {
  static TQVActionHandlerEntry const kHandlers[] = {
      {"FEditSongBPM", QVHandlerForm::Action, {&FEditSongBPM}},
      {"showReorderColumnsDialog", QVHandlerForm::Action, {&showReorderColumnsDialog}},
  };
  return {kHandlers, static_cast<int>(std::size(kHandlers))};
}
