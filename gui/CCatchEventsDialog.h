// CCatchEventsDialog: the dialog base behind the dialogs whose controls come from the generated
// layouts (the tempo dialog, the column order dialog, the overlay editor and the tag editor).
// It catches every control event of its children and hands it, with the sending control's
// window id, to the hook a derived dialog overrides; the base's hooks know no control.
// A handler that lets an event go on marks it skipped, so the toolkit's default runs: for a
// button that ends a modal dialog with the button's id.
//
// A modal dialog lives on its opener's stack; a modeless one destroys itself when closed.
//
// Main thread only.
#pragma once

#include <wx/dialog.h>

class wxColourPickerEvent;
class wxFontPickerEvent;

class CCatchEventsDialog : public wxDialog {
 public:
  CCatchEventsDialog(wxWindow* parent, wxWindowID id, wxString const& title, wxPoint const& pos = wxDefaultPosition,
                     wxSize const& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE,
                     wxString const& name = "catchEventsDialog");

 protected:
  // What a button press did. A button nobody knows ends a modal dialog with its own id, as
  // the toolkit does for its standard buttons only; a known one goes on to the toolkit; a
  // consumed one stops here.
  enum class ButtonUse { Unknown, Known, Consumed };
  virtual ButtonUse onButton(int /*id*/) { return ButtonUse::Unknown; }
  // Slider movements always go on to the toolkit afterwards, as do font, colour and list
  // events; text, radio and check box events stop here.
  virtual void onSlider(int /*id*/) {}
  virtual void onText(int /*id*/) {}
  virtual void onRadioButton(int /*id*/) {}
  virtual void onRadioBox(int /*id*/) {}
  virtual void onFontChanged(int /*id*/) {}
  virtual void onColourChanged(int /*id*/) {}
  virtual void onCheckListBox(int /*id*/, int /*index*/) {}
  virtual void onListBox(int /*id*/, int /*index*/) {}
  // Before the close is carried out.
  virtual void onClosing() {}

 private:
  void OnSlider(wxScrollEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnText(wxCommandEvent& event);
  void OnRadioButton(wxCommandEvent& event);
  void OnRadioBox(wxCommandEvent& event);
  void OnCheckBox(wxCommandEvent& event);
  void OnFontPicker(wxFontPickerEvent& event);
  void OnColourPicker(wxColourPickerEvent& event);
  void OnCheckListBox(wxCommandEvent& event);
  void OnListBox(wxCommandEvent& event);
  void OnListBoxDClick(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
};
