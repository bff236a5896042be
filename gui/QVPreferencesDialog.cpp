/*
 * Ties the controls of the settings dialog to the settings store through bindings from a key to a
 * window id and a control kind. A control's event is traced back by its id to the key, and the new
 * value is stored as coming from the dialog; preferenceHasChanged goes the other way and shows a
 * stored value in its control. Buttons and list boxes store nothing here and are passed to the
 * dialog's callback. Closing the dialog saves the store, and losing activation closes it.
 */
#include "gui/QVPreferencesDialog.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <cstdio>

#include "common/QVLogging.h"
#include "gui/QVDialogs.h"
#include "gui/QVPreferences.h"

// clang-format off
wxBEGIN_EVENT_TABLE(QVPreferencesDialog, wxDialog)
  EVT_SLIDER(wxID_ANY, QVPreferencesDialog::OnSlider)
  EVT_BUTTON(wxID_ANY, QVPreferencesDialog::OnButton)
  EVT_TEXT(wxID_ANY, QVPreferencesDialog::OnText)
  EVT_RADIOBOX(wxID_ANY, QVPreferencesDialog::OnRadioBox)
  EVT_CHECKBOX(wxID_ANY, QVPreferencesDialog::OnCheckBox)
  EVT_COMBOBOX(wxID_ANY, QVPreferencesDialog::OnComboBox)
  EVT_LISTBOX(wxID_ANY, QVPreferencesDialog::OnListBox)
  EVT_CLOSE(QVPreferencesDialog::OnClose)
  EVT_ACTIVATE(QVPreferencesDialog::OnActivate)
wxEND_EVENT_TABLE()
// clang-format on

QVPreferencesDialog::QVPreferencesDialog(wxWindow* parent, wxWindowID id, wxString const& title,
                                         wxPoint const& position, wxSize const& size, long style,
                                         wxString const& name)
    : wxDialog(parent, id, title, position, size, style, name) {}

QVPreferencesDialog::~QVPreferencesDialog() = default;

// Adding a key again replaces its binding. Window ids are not checked for duplicates: if two keys
// share one, bindingOf reports only the first it meets.
void QVPreferencesDialog::addPreference(char const* key, int windowId, PreferenceGuiType type) {
  if (key == nullptr) return;
  bindings_[key] = TQVGuiSetting{type, windowId};
}

bool QVPreferencesDialog::bindingOf(int windowId, std::string& key, TQVGuiSetting& setting) const {
  if (store_ == nullptr || FindWindow(windowId) == nullptr) return false;
  // The bindings are keyed by name while events carry an id, hence the search. The output
  // arguments are set only when true is returned.
  for (auto const& [name, binding] : bindings_) {
    if (binding.windowId != windowId) continue;
    key = name;
    setting = binding;
    return true;
  }
  return false;
}

void QVPreferencesDialog::writeInt(std::string const& key, int value) {
  // The arguments mean: overwrite an existing value, from the dialog, not from a load. store_ is
  // not tested here, so callers must have passed bindingOf first.
  store_->setValue(key.c_str(), value, 0, true, false);
}

bool QVPreferencesDialog::writeText(std::string const& key, wxString const& text, int windowId) {
  wxScopedCharBuffer const utf8 = text.utf8_str();
  // The limit counts UTF-8 bytes, not characters: 63 two-byte letters make 126 bytes and fit in
  // 127, 64 make 128 and do not. The test comes before setValue because the store would cut a
  // longer text without a word.
  if (utf8.length() <= kMaxTextBytes) {
    store_->setValue(key.c_str(), utf8.data(), 0, true, false);
    return true;
  }
  // A cut path or device name would be wrong data: keep the old value and say why.
  QVLOG("settings: a text of %d bytes for '%s' is refused (at most %d)", static_cast<int>(utf8.length()),
        key.c_str(), static_cast<int>(kMaxTextBytes));
  if (store_->getValueType(key.c_str()) != QVPreferenceNone) {
    // Puts the stored value back into the control. For a text field this raises another text
    // event, which stores the old text again; that text is within the limit, so it does not come
    // back here.
    preferenceHasChanged(key.c_str());
  } else if (auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(windowId))) {
    // ChangeValue raises no text event. SetValue would, and OnText would then store an empty text
    // under a key that had no value.
    field->ChangeValue(wxString());
  } else if (auto* list = dynamic_cast<wxComboBox*>(FindWindow(windowId))) {
    list->SetSelection(wxNOT_FOUND);
  }
  showMessageDialog(
      "This text is longer than 127 bytes and cannot be kept as a setting. The previous value stays.", "");
  return false;
}

void QVPreferencesDialog::OnSlider(wxCommandEvent& event) {
  // Skip lets the event travel on to other handlers after this one; the handlers below do the
  // same.
  event.Skip();
  std::string key;
  TQVGuiSetting setting;
  if (!bindingOf(event.GetId(), key, setting)) return;
  if (auto* slider = dynamic_cast<wxSlider*>(FindWindow(event.GetId()))) writeInt(key, slider->GetValue());
}

void QVPreferencesDialog::OnCheckBox(wxCommandEvent& event) {
  event.Skip();
  std::string key;
  TQVGuiSetting setting;
  if (!bindingOf(event.GetId(), key, setting)) return;
  // Stored as 1 or 0, though preferenceHasChanged shows a tick for any non-zero number.
  if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(event.GetId()))) writeInt(key, box->GetValue() ? 1 : 0);
}

void QVPreferencesDialog::OnComboBox(wxCommandEvent& event) {
  event.Skip();
  std::string key;
  TQVGuiSetting setting;
  if (!bindingOf(event.GetId(), key, setting)) return;
  auto* list = dynamic_cast<wxComboBox*>(FindWindow(event.GetId()));
  if (list == nullptr) return;
  int const selection = list->GetSelection();
  if (setting.type == kPreferenceListIndex) {
    // The row number is stored as it stands, with -1 for no selection; preferenceHasChanged turns
    // -1 back into an empty selection.
    writeInt(key, selection == wxNOT_FOUND ? -1 : selection);
  } else if (setting.type == kPreferenceListText) {
    writeText(key, selection == wxNOT_FOUND ? wxString() : list->GetString(selection), event.GetId());
  }
}

void QVPreferencesDialog::OnText(wxCommandEvent& event) {
  event.Skip();
  std::string key;
  TQVGuiSetting setting;
  // A combo box raises text events too. The kind test keeps them out, as those controls are stored
  // by OnComboBox.
  if (!bindingOf(event.GetId(), key, setting) || setting.type != kPreferenceTextField) return;
  if (auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(event.GetId()))) writeText(key, field->GetValue(), event.GetId());
}

void QVPreferencesDialog::OnRadioBox(wxCommandEvent& event) { event.Skip(); }

void QVPreferencesDialog::OnButton(wxCommandEvent& event) {
  event.Skip();
  if (callback_ != nullptr) callback_(this, event.GetId());
}

void QVPreferencesDialog::OnListBox(wxCommandEvent& event) {
  event.Skip();
  if (callback_ != nullptr) callback_(this, event.GetId());
}

void QVPreferencesDialog::OnClose(wxCloseEvent& event) {
  if (store_ != nullptr) store_->saveAll(nullptr);  // writes only after a change
  std::printf("OnClose\n");
  std::fflush(stdout);
  // Without Skip the dialog's own close handling would not run and the window would stay open.
  event.Skip();
}

void QVPreferencesDialog::OnActivate(wxActivateEvent& event) {
  event.Skip();
  // Clicking into the main window hides (and saves) the dialog. Only a dialog that was active
  // can lose activation: a window manager (or none) may report "inactive" while it is shown.
  if (event.GetActive()) {
    wasActive_ = true;
    return;
  }
  // A modal dialog stays open when it loses activation.
  if (IsModal() || !wasActive_) return;
  // Cleared before Close, because hiding the window may itself report a loss of activation; that
  // second event then returns above.
  wasActive_ = false;
  // Goes through OnClose, so the settings are saved on this path as well.
  Close(false);
}

void QVPreferencesDialog::preferenceHasChanged(char const* key) {
  if (store_ == nullptr || key == nullptr) return;
  auto it = bindings_.find(key);
  if (it == bindings_.end()) return;
  // A key without a value leaves its control as it is, which can happen for the keys that have no
  // default.
  if (store_->getValueType(key) == QVPreferenceNone) return;
  wxWindow* control = FindWindow(it->second.windowId);
  if (control == nullptr) return;
  int number = 0;
  // As large as a setting's own text, so the getter never has to cut.
  char text[TQVSetting::kTextBytes];
  switch (it->second.type) {
    case kPreferenceCheckBox:
      // The control's class and the stored type must both fit the binding, otherwise nothing is
      // shown. Setting a check box or slider from code raises no event, so the value is not
      // written back.
      if (auto* box = dynamic_cast<wxCheckBox*>(control); box != nullptr && store_->getValue(key, number))
        box->SetValue(number != 0);
      break;
    case kPreferenceSlider:
      if (auto* slider = dynamic_cast<wxSlider*>(control); slider != nullptr && store_->getValue(key, number))
        slider->SetValue(number);
      break;
    case kPreferenceListIndex:
      // A stored row may no longer exist: with 4 entries, a stored 6 clears the selection instead
      // of passing a bad index. The stored number is left alone.
      if (auto* list = dynamic_cast<wxComboBox*>(control); list != nullptr && store_->getValue(key, number))
        list->SetSelection(number >= 0 && number < static_cast<int>(list->GetCount()) ? number : wxNOT_FOUND);
      break;
    case kPreferenceListText:
      if (auto* list = dynamic_cast<wxComboBox*>(control); list != nullptr && store_->getValue(key, text, sizeof text)) {
        wxString const wanted = wxString::FromUTF8(text);
        int found = wxNOT_FOUND;
        // Compares without regard to case and stops at the first match. If no entry matches, the
        // selection is cleared but the store keeps its text, so the choice shows again once the
        // list holds that entry and this method runs.
        for (unsigned i = 0; i < list->GetCount() && found == wxNOT_FOUND; ++i)
          if (list->GetString(i).IsSameAs(wanted, false)) found = static_cast<int>(i);
        list->SetSelection(found);
      }
      break;
    case kPreferenceRadioBox:
      QVLogging::getInstance()->log("gui/QVPreferences", 413, "preferenceHasChanged", "TODO: IMPLEMENT ME");
      break;
    case kPreferenceTextField:
      // SetValue raises a text event: OnText writes the same text back as the dialog's.
      if (auto* field = dynamic_cast<wxTextCtrl*>(control); field != nullptr && store_->getValue(key, text, sizeof text))
        field->SetValue(wxString::FromUTF8(text));
      break;
  }
}
