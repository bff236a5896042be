/*
 * Routes the control events of a dialog's children to virtual hooks. Command events climb from a
 * control to its parents, so binding them once on the dialog covers controls added later; a
 * control's own handler that does not skip its event keeps it from arriving here. After the hook,
 * each handler decides whether the toolkit's default still runs.
 */
#include "gui/CCatchEventsDialog.h"

#include <wx/checklst.h>
#include <wx/clrpicker.h>
#include <wx/fontpicker.h>

CCatchEventsDialog::CCatchEventsDialog(wxWindow* parent, wxWindowID id, wxString const& title, wxPoint const& pos,
                                       wxSize const& size, long style, wxString const& name)
    : wxDialog(parent, id, title, pos, size, style, name) {
  // One slider movement can send several of these types, such as thumb release and then changed,
  // so onSlider must bear being called repeatedly for the same value.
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
}

void CCatchEventsDialog::OnSlider(wxScrollEvent& event) {
  onSlider(event.GetId());
  event.Skip();
}

void CCatchEventsDialog::OnButton(wxCommandEvent& event) {
  int const id = event.GetId();
  // The hook runs before the dialog ends, so it can still read the controls, or keep the dialog
  // open by answering Consumed.
  ButtonUse const use = onButton(id);
  if (use == ButtonUse::Consumed) return;
  // The toolkit ends a modal dialog for its own standard buttons only; any other button
  // nobody here knows (the tag editor's Update) ends it with its own id.
  bool const standard = id >= wxID_LOWEST && id <= wxID_HIGHEST;
  if (use == ButtonUse::Unknown && !standard && IsModal()) {
    // ShowModal returns this id, which tells the opener which button was pressed.
    EndModal(id);
    return;
  }
  event.Skip();
}

// Setting a text control with SetValue sends this event too, so onText also runs for changes made
// by code.
void CCatchEventsDialog::OnText(wxCommandEvent& event) { onText(event.GetId()); }

void CCatchEventsDialog::OnRadioButton(wxCommandEvent& event) { onRadioButton(event.GetId()); }

void CCatchEventsDialog::OnRadioBox(wxCommandEvent& event) { onRadioBox(event.GetId()); }

// Check boxes have no hook; a derived dialog reads their state from the control when it needs it.
void CCatchEventsDialog::OnCheckBox(wxCommandEvent&) {}

void CCatchEventsDialog::OnFontPicker(wxFontPickerEvent& event) {
  onFontChanged(event.GetId());
  event.Skip();
}

void CCatchEventsDialog::OnColourPicker(wxColourPickerEvent& event) {
  onColourChanged(event.GetId());
  event.Skip();
}

void CCatchEventsDialog::OnCheckListBox(wxCommandEvent& event) {
  onCheckListBox(event.GetId(), event.GetInt());
  event.Skip();
}

void CCatchEventsDialog::OnListBox(wxCommandEvent& event) {
  onListBox(event.GetId(), event.GetInt());
  event.Skip();
}

void CCatchEventsDialog::OnListBoxDClick(wxCommandEvent& event) { event.Skip(); }

void CCatchEventsDialog::OnClose(wxCloseEvent& event) {
  // Runs for modal and modeless dialogs alike, but not when OnButton ends the dialog, since
  // EndModal sends no close event.
  onClosing();
  if (IsModal()) {
    // The toolkit's own close ends the modal loop with Cancel.
    event.Skip();
    return;
  }
  // Deletion is deferred until pending events are handled, so returning from this handler is fine;
  // a modeless dialog must therefore be created with new.
  Destroy();
}
