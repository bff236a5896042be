// QVPreferencesDialog: the modeless settings dialog whose controls are bound to settings. A
// user change in a bound control writes its setting (marked as coming from the dialog), and
// preferenceHasChanged sets a control from the store when its setting changed elsewhere.
// Buttons and list boxes go to one callback, by window id.
//
// Threads: main thread only, like every toolkit window. The store's change handler may run on
// another thread; it hands preferenceHasChanged over to the main thread (gui/QVMainThread).
// Ownership: the store is not owned and must be detached (setPreferencesObject(nullptr))
// before it goes; the toolkit owns the controls.
#pragma once

#include <wx/dialog.h>

#include <map>
#include <string>

class QVPreferences;
class wxActivateEvent;
class wxCloseEvent;
class wxCommandEvent;

enum PreferenceGuiType : int {
  kPreferenceCheckBox = 0,     // integer 0 or 1
  kPreferenceSlider = 1,       // integer
  kPreferenceListIndex = 2,    // integer: the selected entry's index
  kPreferenceListText = 3,     // text: the selected entry's text
  kPreferenceRadioBox = 4,     // not supported: logged and left alone
  kPreferenceTextField = 5,    // text
};

class QVPreferencesDialog : public wxDialog {
 public:
  struct TQVGuiSetting {
    PreferenceGuiType type = kPreferenceCheckBox;
    int windowId = 0;
  };
  using Callback = void (*)(void* dialog, int windowId);
  // The store keeps at most this many bytes of a text; a longer one is refused, not cut.
  static constexpr size_t kMaxTextBytes = 127;

  QVPreferencesDialog(wxWindow* parent, wxWindowID id, wxString const& title,
                      wxPoint const& position = wxDefaultPosition, wxSize const& size = wxDefaultSize,
                      long style = wxDEFAULT_DIALOG_STYLE, wxString const& name = wxDialogNameStr);
  ~QVPreferencesDialog() override;

  void setPreferencesObject(QVPreferences* store) { store_ = store; }
  QVPreferences* preferencesObject() const { return store_; }
  void setCallback(Callback callback) { callback_ = callback; }
  // Replaces an earlier binding of the same key.
  void addPreference(char const* key, int windowId, PreferenceGuiType type);
  std::map<std::string, TQVGuiSetting> const& bindings() const { return bindings_; }
  // Sets the control bound to `key` from the store; nothing without a store, binding, stored
  // value or control, and nothing when the stored type does not fit the control.
  void preferenceHasChanged(char const* key);

 private:
  void OnSlider(wxCommandEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnText(wxCommandEvent& event);
  void OnRadioBox(wxCommandEvent& event);
  void OnCheckBox(wxCommandEvent& event);
  void OnComboBox(wxCommandEvent& event);
  void OnListBox(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnActivate(wxActivateEvent& event);

  // The first binding (in key order) of a window id that exists in the dialog.
  bool bindingOf(int windowId, std::string& key, TQVGuiSetting& setting) const;
  void writeInt(std::string const& key, int value);
  // False, with the control reset and the user told, when the text is too long to keep.
  bool writeText(std::string const& key, wxString const& text, int windowId);

  Callback callback_ = nullptr;
  QVPreferences* store_ = nullptr;
  std::map<std::string, TQVGuiSetting> bindings_;
  bool wasActive_ = false;

  wxDECLARE_EVENT_TABLE();
};
