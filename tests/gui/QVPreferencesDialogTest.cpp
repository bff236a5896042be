// The settings dialog: its pages and controls, the trimming, and the binding of controls to
// settings in both directions.
#include "gui/QVPreferencesDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/QVDialogs.h"
#include "gui/QVPreferences.h"
#include "gui/QVPreferencesDialogPages.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

// Last: its macros would clash with the toolkit's headers.
#include <X11/Xlib.h>

namespace {

// One call of the store's change callback, without the type and the float value. Key and text are
// copied into strings, so an entry stays valid after the callback has returned.
struct Write {
  std::string key;
  int intValue;
  std::string text;
  bool fromDialog, fromLoad;
  bool operator==(Write const&) const = default;
};
std::vector<Write> writes;

// Handed to a store as its change callback. The text goes straight into a std::string, so it must
// not be null; an integer change is expected with empty text.
void record(void*, char const* key, QVPreferenceType, int intValue, float, char const* text, bool fromDialog,
            bool fromLoad) {
  writes.push_back({key, intValue, text, fromDialog, fromLoad});
}

// Answers the dialog's questions without a user: yes to a confirmation, an empty text to a prompt.
// Messages are collected in seen, so a test can check what the user would have been told.
class Responder : public QVDialogResponder {
 public:
  bool confirm(QVString const&, QVString const&) override { return true; }
  void inform(QVString const& message, QVString const&) override { seen.push_back(message.toStdString()); }
  QVString askText(QVString const&, QVString const&, QVString const&) override { return QVString(); }
  std::vector<std::string> seen;
};

// Gives the toolkit at least 200 ms in twenty rounds. The X server answers asynchronously, so a
// single yield could return before its events have arrived.
void settle() {
  for (int i = 0; i < 20; ++i) {
    wxYield();
    wxMilliSleep(10);
  }
}

// Builds a fresh dialog for each test and routes its messages to the responder. The dialog starts
// unbound; a test that needs settings makes its own store and passes it to bindStore.
class QVPreferencesDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    // The skip returns before the dialog is made, yet TearDown still runs, which is why TearDown
    // checks dialog for null.
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    writes.clear();
    setDialogResponder(&responder);
    dialog = new QVPreferencesDialog(nullptr, wxID_ANY, "Settings");
    CfgDialogFunc(dialog, true, true);
  }
  void TearDown() override {
    // The responder dies with this fixture, so the pointer installed in SetUp is withdrawn first,
    // even when the test was skipped.
    setDialogResponder(nullptr);
    if (dialog != nullptr) {
      // The store was a local of the test body and no longer exists here, so the dialog lets go of
      // it before it is taken down.
      dialog->setPreferencesObject(nullptr);
      // Destroy queues a top-level window for deletion instead of deleting it at once, so the
      // event loop gets another turn afterwards.
      dialog->Destroy();
      settle();
    }
  }
  template <typename T>
  T* get(int id) {
    // Null means either that no window has this id or that it is a control of another class, so a
    // check against null covers both.
    return dynamic_cast<T*>(dialog->FindWindow(id));
  }
  // Runs the handlers at once, as if the user had used the control, but doesn't change the
  // control's value: set that first. The window must exist. A command event that the control
  // leaves unhandled travels up to its parents, so handlers on the dialog see it too.
  void send(wxEventType type, int id) {
    wxCommandEvent event(type, id);
    event.SetEventObject(dialog->FindWindow(id));
    dialog->FindWindow(id)->GetEventHandler()->ProcessEvent(event);
  }
  // Binds six settings, one for each kind of control used here. The dialog is given the store's
  // address, so the store has to live as long as the test uses the dialog.
  void bindStore(QVPreferences& store) {
    dialog->setPreferencesObject(&store);
    dialog->addPreference("ShowHints", 10038, kPreferenceCheckBox);
    dialog->addPreference("PitchRange", 10061, kPreferenceSlider);
    dialog->addPreference("BroadcastEncBitrate", 10160, kPreferenceListIndex);
    dialog->addPreference("AudioDevice", 10002, kPreferenceListText);
    dialog->addPreference("BroadcastHost", 10154, kPreferenceTextField);
    dialog->addPreference("Radio", 10152, kPreferenceRadioBox);
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  WxAppScope app_;
  Responder responder;
  QVPreferencesDialog* dialog = nullptr;
};

TEST_F(QVPreferencesDialogTest, PagesHoldTheirControlsWithLabelsRangesAndInitialValues) {
  auto* notebook = get<wxNotebook>(kPreferencesNotebookId);
  ASSERT_NE(notebook, nullptr);
  std::vector<std::string> titles;
  for (size_t i = 0; i < notebook->GetPageCount(); ++i) titles.push_back(notebook->GetPageText(i).ToStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"General", "Audio Routing", "Video", "Control", "Broadcast"}));

  struct Slider {
    int id, lo, hi, initial;
  };
  for (Slider s : {Slider{10055, 10, 200, 100}, Slider{10058, 0, 10, 0}, Slider{10061, 1, 6, 3},
                   Slider{10064, 1, 3, 2}, Slider{10067, 1, 3, 1}, Slider{10070, 0, 100, 50},
                   Slider{10073, 0, 2, 0}, Slider{10004, 1, 90, 50}}) {
    auto* slider = get<wxSlider>(s.id);
    ASSERT_NE(slider, nullptr) << s.id;
    EXPECT_EQ(slider->GetMin(), s.lo) << s.id;
    EXPECT_EQ(slider->GetMax(), s.hi) << s.id;
    EXPECT_EQ(slider->GetValue(), s.initial) << s.id;
  }
  struct Label {
    int id;
    char const* text;
  };
  // The doubled ampersand in "LowPass && HighPass" is the toolkit's escape for a literal one, and
  // GetLabel returns the label with the escape still in it.
  for (Label l : {Label{10035, "Select User Interface (skin)"}, Label{10056, "10.0s"}, Label{10059, "no limit"},
                  Label{10062, "16%"}, Label{10065, "LowPass && HighPass"}, Label{10071, "smooth - hard"},
                  Label{10005, "78.9 ms"}, Label{10017, "Headphones"}, Label{10027, "Microphone"},
                  Label{10030, "Current audio settings: master FX can NOT be used"}})
    EXPECT_EQ(dialog->FindWindow(l.id)->GetLabel(), wxString::FromUTF8(l.text)) << l.id;
  for (Label l : {Label{10038, "Show Hints (tooltips)"}, Label{10053, "Disable Pulselocker"},
                  Label{10029, "Disable crossfader/volume faders (external mixer mode)"},
                  Label{10166, "Update metadata info dynamically"}}) {
    ASSERT_NE(get<wxCheckBox>(l.id), nullptr) << l.id;
    EXPECT_EQ(get<wxCheckBox>(l.id)->GetLabel(), l.text) << l.id;
  }
  for (int id = 10038; id <= 10053; ++id) EXPECT_NE(get<wxCheckBox>(id), nullptr) << id;
  // Steps by two because the boxes sit on the even ids; 10017 and 10027 in between are labels,
  // checked above.
  for (int id = 10008; id <= 10028; id += 2) EXPECT_NE(get<wxComboBox>(id), nullptr) << id;
  EXPECT_EQ(get<wxButton>(10006)->GetLabel(), "ASIO Panel");

  ASSERT_EQ(get<wxComboBox>(10002)->GetCount(), 1u);
  EXPECT_EQ(get<wxComboBox>(10002)->GetString(0), "NO AUDIO OUTPUT");
  EXPECT_TRUE(get<wxComboBox>(10002)->HasFlag(wxCB_READONLY));
  EXPECT_EQ(get<wxComboBox>(10160)->GetCount(), 5u);
  ASSERT_NE(get<wxListBox>(10127), nullptr);
  EXPECT_TRUE(get<wxListBox>(10127)->HasFlag(wxLB_MULTIPLE));
  // No built-in password and no outside address.
  EXPECT_TRUE(get<wxTextCtrl>(10157)->HasFlag(wxTE_PASSWORD));
  EXPECT_EQ(get<wxTextCtrl>(10157)->GetValue(), "");
  EXPECT_EQ(get<wxTextCtrl>(10154)->GetValue(), "localhost");
  EXPECT_EQ(get<wxTextCtrl>(10164)->GetValue(), "");
  EXPECT_EQ(get<wxTextCtrl>(10163)->GetValue(), "Live DJ mixing stream");
}

TEST_F(QVPreferencesDialogTest, TrimmingLeavesGeneralAndAudioRouting) {
  translatePreferencesDialog(dialog, false);
  auto* notebook = get<wxNotebook>(kPreferencesNotebookId);
  ASSERT_EQ(notebook->GetPageCount(), 2u);
  EXPECT_EQ(notebook->GetPageText(0), "General");
  EXPECT_EQ(notebook->GetPageText(1), "Audio Routing");
  // These ids went away with their pages, so looking them up finds nothing. The controls in the
  // next list are on pages that stay: they still exist and are merely hidden.
  for (int id : {10112, 10125, 10126, 10127, 10128, 10129, 10130, 10151, 10160, 10167, 10175})
    EXPECT_EQ(dialog->FindWindow(id), nullptr) << id;

  for (int id : {10052, 10053, 10068, 10066, 10067, 10074, 10072, 10073, 10050, 10046, 10048, 10047, 10030, 10011,
                 10012, 10013, 10014, 10015, 10016, 10023, 10024, 10025, 10026, 10027, 10028})
    EXPECT_FALSE(dialog->FindWindow(id)->IsShown()) << id;
  for (int id : {10038, 10049, 10051, 10061, 10007, 10008, 10018, 10020, 10022, 10002, 10032})
    EXPECT_TRUE(dialog->FindWindow(id)->IsShown()) << id;
  // Being disabled is separate from being hidden: 10020 and 10022 are still visible, as checked
  // above, while the other eight are hidden as well.
  for (int id : {10020, 10022, 10024, 10026, 10028, 10012, 10014, 10016, 10052, 10050})
    EXPECT_FALSE(dialog->FindWindow(id)->IsEnabled()) << id;
  EXPECT_TRUE(dialog->FindWindow(10008)->IsEnabled());
  // Hidden boxes still carry a value, and the trimming sets it: 10047 ends up ticked, the four
  // below cleared.
  EXPECT_TRUE(get<wxCheckBox>(10047)->GetValue());
  for (int id : {10050, 10046, 10048, 10052}) EXPECT_FALSE(get<wxCheckBox>(id)->GetValue()) << id;
  EXPECT_EQ(get<wxStaticText>(10036)->GetLabel(), wxString("v") + velmorantVersion());

  // The second call meets a dialog that is already trimmed and must cope with the missing pages.
  // The flag adds the suffix to the version text.
  translatePreferencesDialog(dialog, true);
  EXPECT_EQ(get<wxStaticText>(10036)->GetLabel(), wxString("v") + velmorantVersion() + " (IDE)");
  EXPECT_NE(std::string(velmorantVersion()), "0.0.0");
}

TEST_F(QVPreferencesDialogTest, ControlsWriteTheirSettingAsTheDialogsAndEventsGoToTheCallback) {
  QVPreferences store(nullptr, &record);
  bindStore(store);
  // Static because a lambda without captures can't reach an ordinary local. It keeps its contents
  // if the test is repeated in one process, hence the clear.
  static std::vector<int> called;
  called.clear();
  dialog->setCallback([](void*, int id) { called.push_back(id); });

  // Setting a check box, slider or list from code raises no event, so each change is followed by
  // the event a user would have caused.
  get<wxCheckBox>(10038)->SetValue(true);
  send(wxEVT_CHECKBOX, 10038);
  get<wxSlider>(10061)->SetValue(5);
  send(wxEVT_SLIDER, 10061);
  get<wxComboBox>(10160)->SetSelection(3);
  send(wxEVT_COMBOBOX, 10160);
  get<wxComboBox>(10002)->SetSelection(0);
  send(wxEVT_COMBOBOX, 10002);
  // ChangeValue stays silent, whereas SetValue would send a text event itself and add a second
  // write beside the one from send.
  get<wxTextCtrl>(10154)->ChangeValue("radio.local");
  send(wxEVT_TEXT, 10154);
  send(wxEVT_TEXT, 10002);  // a list's text event writes nothing
  send(wxEVT_SLIDER, 10058);  // unbound
  // The two lists differ by their binding: 10160 writes the index of the selected entry, 3, while
  // 10002 writes the entry's text and leaves the integer 0. Each write is marked as coming from
  // the dialog.
  EXPECT_EQ(writes, (std::vector<Write>{{"ShowHints", 1, "", true, false},
                                        {"PitchRange", 5, "", true, false},
                                        {"BroadcastEncBitrate", 3, "", true, false},
                                        {"AudioDevice", 0, "NO AUDIO OUTPUT", true, false},
                                        {"BroadcastHost", 0, "radio.local", true, false}}));
  // Neither control is bound to a setting, so their events reach the callback with the control's
  // id.
  send(wxEVT_BUTTON, 10171);
  send(wxEVT_LISTBOX, 10127);
  EXPECT_EQ(called, (std::vector<int>{10171, 10127}));

  // Setting controls from the store raises no event, except a text field's, which echoes.
  writes.clear();
  store.setValue("ShowHints", 0, 0, false, false);
  dialog->preferenceHasChanged("ShowHints");
  EXPECT_FALSE(get<wxCheckBox>(10038)->GetValue());
  // The one write is the setValue above reporting itself; updating the check box added none.
  EXPECT_EQ(writes.size(), 1u);
  store.setValue("BroadcastHost", "stream.local", 0, false, false);
  // Cleared after the store's own report, so what is left below is the text field's echo, marked
  // as coming from the dialog.
  writes.clear();
  dialog->preferenceHasChanged("BroadcastHost");
  EXPECT_EQ(writes, (std::vector<Write>{{"BroadcastHost", 0, "stream.local", true, false}}));
}

TEST_F(QVPreferencesDialogTest, EachKindOfControlFollowsTheStore) {
  QVPreferences store(nullptr, nullptr);
  bindStore(store);
  auto* list = get<wxComboBox>(10002);
  list->Clear();
  for (char const* name : {"No audio device", "Card One", "USB Card"}) list->Append(name);

  store.setValue("PitchRange", 2, 0, false, false);
  dialog->preferenceHasChanged("PitchRange");
  EXPECT_EQ(get<wxSlider>(10061)->GetValue(), 2);
  store.setValue("PitchRange", "wide", 0, false, false);  // wrong type: unchanged
  dialog->preferenceHasChanged("PitchRange");
  EXPECT_EQ(get<wxSlider>(10061)->GetValue(), 2);

  struct IndexCase {
    int value, selection;
  };
  // The list has five entries, so 0 to 4 are valid. The invalid 5 and -1 each follow a valid
  // index, which shows that the old selection is cleared and not just left alone.
  for (IndexCase c : {IndexCase{4, 4}, IndexCase{5, wxNOT_FOUND}, IndexCase{0, 0}, IndexCase{-1, wxNOT_FOUND}}) {
    store.setValue("BroadcastEncBitrate", c.value, 0, false, false);
    dialog->preferenceHasChanged("BroadcastEncBitrate");
    EXPECT_EQ(get<wxComboBox>(10160)->GetSelection(), c.selection) << c.value;
  }
  struct TextCase {
    char const* value;
    int selection;
  };
  // Entries are matched without regard to case: "usb card" finds "USB Card" at index 2. A name
  // that isn't in the list clears the selection.
  for (TextCase c : {TextCase{"usb card", 2}, TextCase{"Card One", 1}, TextCase{"Gone", wxNOT_FOUND}}) {
    store.setValue("AudioDevice", c.value, 0, false, false);
    dialog->preferenceHasChanged("AudioDevice");
    EXPECT_EQ(list->GetSelection(), c.selection) << c.value;
  }
  LogCapture log;
  store.setValue("Radio", 1, 0, false, false);
  dialog->preferenceHasChanged("Radio");
  EXPECT_EQ(log.lines("TODO: IMPLEMENT ME"), 1);
  EXPECT_NE(log.text().find("preferenceHasChanged"), std::string::npos);
  // Keys without a value or binding leave everything alone.
  dialog->preferenceHasChanged("ShowHints");
  dialog->preferenceHasChanged("Unbound");
}

TEST_F(QVPreferencesDialogTest, ATextTooLongToKeepIsRefusedAndTheOldValueStays) {
  QVPreferences store(nullptr, &record);
  bindStore(store);
  store.setValue("BroadcastHost", "short.local", 0, false, false);
  writes.clear();
  std::string const longText(100, 'a');
  // 100 letters and 14 two-byte characters make 128 bytes but only 114 characters, so this fails
  // only if the limit counts bytes. SetValue raises the text event itself, so no send is needed.
  get<wxTextCtrl>(10154)->SetValue(wxString::FromUTF8((longText + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                                                   "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                                                   "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")
                                                          .c_str()));  // 128 bytes
  // 128 bytes hold the longest text that is kept, 127 bytes, and its terminator.
  char text[128];
  store.getValue("BroadcastHost", text, sizeof text);
  EXPECT_STREQ(text, "short.local");
  // The field is put back as well, so that dialog and store still agree after the refusal.
  EXPECT_EQ(get<wxTextCtrl>(10154)->GetValue(), "short.local");
  ASSERT_EQ(responder.seen.size(), 1u);
  EXPECT_NE(responder.seen[0].find("127 bytes"), std::string::npos);
  // 127 bytes fit.
  get<wxTextCtrl>(10154)->SetValue(std::string(127, 'b'));
  store.getValue("BroadcastHost", text, sizeof text);
  EXPECT_EQ(std::string(text), std::string(127, 'b'));
}

// Swallows the activation changes sent to the window it is pushed onto.
class ActivationFilter : public wxEvtHandler {
 public:
  // The handler doesn't call Skip, so an activation event ends here and never reaches the window
  // beneath.
  ActivationFilter() { Bind(wxEVT_ACTIVATE, [](wxActivateEvent&) {}); }
};

TEST_F(QVPreferencesDialogTest, ClosingSavesOnlyAfterAChangeAndLosingActivationCloses) {
  TempDir dir;
  std::string const path = dir.file("preferences.xml");
  QVPreferences store(path.c_str(), nullptr);
  bindStore(store);
  dialog->Show();
  settle();
  testing::internal::CaptureStdout();
  dialog->Close(false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OnClose\n");
  // Binding the controls must not count as a change, or this close would have written the file.
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing changed, nothing written";
  EXPECT_FALSE(dialog->IsShown());

  // Makes the store dirty, so the second close, caused by losing activation, has something to
  // save.
  store.setValue("ShowHints", 0, 0, false, false);
  dialog->Show();
  // The toolkit takes the window's mapping in before the activation changes below: told of it
  // after the dialog hid, it would mark the dialog shown again. Once the server has answered,
  // its notice of the mapping is queued; the activation changes the toolkit reports of its own
  // meanwhile (there is no window manager here) are kept from the dialog.
  XSync(wxGetX11Display(), False);
  ActivationFilter filter;
  dialog->PushEventHandler(&filter);
  settle();
  // The filter lives on the stack, so it has to leave the window's handler chain before this scope
  // ends. Popping without an argument hands it back undeleted.
  dialog->PopEventHandler();
  ASSERT_TRUE(dialog->IsShown());
  testing::internal::CaptureStdout();
  // Gaining activation must leave the dialog open and losing it must close it, so one "OnClose" is
  // expected from the two events.
  for (bool active : {true, false}) {
    wxActivateEvent event(wxEVT_ACTIVATE, active, dialog->GetId());
    event.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(dialog->IsShown(), active);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OnClose\n");
  settle();
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(store.isDirty());
}

// Real clicks and typing through the toolkit's input simulator; the pointer and keyboard are
// shared with other tests, so this runs alone.
TEST_F(QVPreferencesDialogTest, ClicksAndTypingWriteTheStoreFromTheDialog) {
  if (std::getenv("VELMORANT_RUN_ALONE") == nullptr)
    GTEST_SKIP() << "uses the real pointer: runs alone as QVPreferencesDialogTest.RealInputRunAlone";
  QVPreferences store(nullptr, &record);
  bindStore(store);
  auto* notebook = get<wxNotebook>(kPreferencesNotebookId);
  dialog->SetPosition(wxPoint(0, 0));
  // Without a window manager the toolkit reports activation changes of its own, which would
  // hide the dialog; this test is about input, not activation.
  dialog->Bind(wxEVT_ACTIVATE, [](wxActivateEvent&) {});
  dialog->Show();
  dialog->Raise();
  settle();

  wxUIActionSimulator sim;
  auto* box = get<wxCheckBox>(10038);
  // The simulator moves the real pointer and needs screen coordinates. Eight pixels from the left
  // edge, at half height, lies near the tick mark even if the control is much wider.
  sim.MouseMove(box->ClientToScreen(wxPoint(8, box->GetSize().y / 2)));
  settle();
  sim.MouseClick();
  settle();
  ASSERT_FALSE(writes.empty()) << "the click reached no check box";
  // Compared with the box's own state, so the test doesn't depend on whether the click ticked or
  // cleared it.
  EXPECT_EQ(writes.back(), (Write{"ShowHints", box->GetValue() ? 1 : 0, "", true, false}));

  // Page 4, counted from 0, is Broadcast; the host field must be on the visible page to take the
  // keyboard focus.
  notebook->SetSelection(4);
  settle();
  auto* host = get<wxTextCtrl>(10154);
  host->SetFocus();
  // Typing at the end turns the initial "localhost" into "localhostx"; anywhere else the expected
  // text would differ.
  host->SetInsertionPointEnd();
  settle();
  writes.clear();
  sim.Text("x");
  settle();
  ASSERT_FALSE(writes.empty()) << "the typing reached no text field";
  EXPECT_EQ(writes.back(), (Write{"BroadcastHost", 0, "localhostx", true, false}));
}

}  // namespace
