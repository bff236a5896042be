// The tempo dialog over the running engine's decks.
#include "main_dj/actions/CTempoDialog.h"

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <utility>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/NumberText.h"
#include "common/QVLogging.h"
#include "dsp/deck/CSoundSource.h"
#include "gui/QVDialogLayouts.h"
#include "gui/QVMainThread.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVAppState.h"

namespace {

// Both limits are exclusive: inTempoRange refuses 45 and 180 themselves.
constexpr float kLowestTempo = 45.0f;
constexpr float kHighestTempo = 180.0f;
// A gap of 1500 ms (40 BPM) still continues the tap count; 1501 ms starts a new one.
constexpr int64_t kTapRestartMs = 1501;
constexpr char kNoTempoText[] = "000.0";
// Six characters hold the longest tempo in range with two decimals, such as 179.99.
constexpr unsigned kValueFieldChars = 6;

float deckOwnTempo(CSoundSource& deck) { return deck.GetCurrentBPM(); }
// Never null, since setTempoReader stores deckOwnTempo in place of null; FEditSongBPM can call it
// without a check.
std::atomic<CTempoDialog::TempoReader> tempoReader{&deckOwnTempo};

// Deck 0 or 1 of the running engine, else null: scripts and global bindings pass any number.
CSoundSource* engineDeck(int deck) {
  if (deck < 0 || deck >= QVAudioEngine::kDecks || appState().objects.audioEngine == nullptr) return nullptr;
  return &appState().objects.audioEngine->deck(deck);
}

wxString tempoText(float bpm) { return wxString::FromUTF8(numtext::fromDouble(bpm, 2)); }

wxString labelText(char const* name) { return wxString::FromUTF8(getTextName(GetTextIndex(name)).toStdString()); }

bool inTempoRange(float bpm) { return bpm > kLowestTempo && bpm < kHighestTempo; }

// Runs `work` here on the main thread, else hands it to the main frame's request queue.
void toMainThread(std::function<void()> work) {
  if (isMainThread()) {
    work();
    return;
  }
  // Without a main frame there is no queue, and the work is dropped.
  if (auto* mainFrame = appState().objects.mainFrame) mainFrame->callAsyncInMainThread(std::move(work));
}

void pressButton(int id) {
  // Looked up when the work runs, not when it was requested, so a dialog closed in between is
  // simply not found.
  if (appState().windows.tempoDialog == nullptr) return;
  auto* button = dynamic_cast<wxButton*>(appState().windows.tempoDialog->FindWindow(id));
  if (button == nullptr) return;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  // Runs the button's click event at once, so a script's request takes the same path as a user's
  // click.
  button->Command(click);
}

}  // namespace

CTempoDialog::CTempoDialog(wxWindow* parent) : CCatchEventsDialog(parent, wxID_ANY, "BPM") { tapTimer.measurements = 0; }

CTempoDialog::~CTempoDialog() {
  // A dialog destroyed without its close (its parent went first) must not stay the open one.
  if (appState().windows.tempoDialog == this) appState().windows.tempoDialog = nullptr;
}

CCatchEventsDialog::ButtonUse CTempoDialog::onButton(int id) {
  // The standard ids count only while this is the registered dialog. Once onClosing has cleared
  // the pointer, a late OK falls through to the tap check and comes back as Unknown, so a tempo is
  // not applied twice.
  if (isOpenTempoDialog() && id >= wxID_OK && id <= wxID_NO) {
    if (id == wxID_OK || id == wxID_YES) {
      applyTempoAndClose();
      return ButtonUse::Consumed;
    }
    if (id == wxID_CANCEL || id == wxID_NO) {
      Close(false);
      return ButtonUse::Consumed;
    }
    // Apply: nothing; it goes on to the toolkit.
    return ButtonUse::Unknown;
  }
  if (id != kTapBeatId) return ButtonUse::Unknown;
  tapBeat();
  return ButtonUse::Known;
}

void CTempoDialog::onText(int id) {
  if (id == kBpmValueId) checkTempoField();
}

void CTempoDialog::onRadioBox(int id) {
  if (id == kBpmModeId) tempoModeChanged();
}

void CTempoDialog::onClosing() {
  // Cleared at close and not just in the destructor, because wx destroys a closed top-level window
  // later, while FEditSongBPM looks at this pointer right after Close to learn whether it worked.
  if (appState().windows.tempoDialog == this) appState().windows.tempoDialog = nullptr;
}

void CTempoDialog::setTempoReader(TempoReader reader) { tempoReader = reader != nullptr ? reader : &deckOwnTempo; }

bool CTempoDialog::isOpenTempoDialog() const { return appState().windows.tempoDialog == this; }

wxTextCtrl* CTempoDialog::valueField() {
  // Found once and kept. The layout must have created the field first; a failed search is not
  // remembered, so the next call tries again.
  if (bpmValueField == nullptr) bpmValueField = dynamic_cast<wxTextCtrl*>(FindWindow(kBpmValueId));
  return bpmValueField;
}

void CTempoDialog::showTempoText(wxString const& shown) {
  // ChangeValue, unlike SetValue, sends no text event, so a tempo shown by the program does not
  // run checkTempoField.
  if (wxTextCtrl* field = valueField()) field->ChangeValue(shown);
}

void FEditSongBPM(int value, int id, int deck, QVDrawNode*) {
  if (!isMainThread()) {
    // The node is not used by this handler, so null stands in for it on the way to the main
    // thread.
    toMainThread([value, id, deck] { FEditSongBPM(value, id, deck, nullptr); });
    return;
  }
  QVLOG("FEditSongBPM param=%d, tag=%d, deck=%d", value, id, deck);
  CSoundSource* source = engineDeck(deck);
  if (source == nullptr) return;
  if (appState().windows.tempoDialog != nullptr) {
    // A dialog the user is working in is left alone, even if the request names another deck. An
    // inactive one is closed without applying its value and replaced.
    if (appState().windows.tempoDialog->IsActive()) return;
    appState().windows.tempoDialog->Close(false);
    // A dialog that refused to close is still the open one.
    if (appState().windows.tempoDialog != nullptr) return;
  }
  auto* dialog = new CTempoDialog(static_cast<wxWindow*>(appState().objects.mainFrame));
  // Creates the child controls, so each FindWindow and valueField call below has to come after it.
  EditDialogFunc(dialog, true, true);
  dialog->CentreOnParent(wxBOTH);
  if (auto* tap = dialog->FindWindow(CTempoDialog::kTapBeatId)) tap->SetLabel(labelText("txt_bpm_tap_beat"));
  if (auto* label = dialog->FindWindow(CTempoDialog::kBpmLabelId)) label->SetLabel(labelText("txt_bpm_value"));
  if (auto* modes = dynamic_cast<wxRadioBox*>(dialog->FindWindow(CTempoDialog::kBpmModeId))) {
    wxString const automatic = labelText("txt_bpm_automatic");
    // The item order is a contract with applyTempoAndClose, which reads selection 0 as typed input
    // and 1 to 3 as detection ranges.
    modes->SetString(0, labelText("txt_bpm_manual_input"));
    modes->SetString(1, automatic + " 75-150 BPM");
    modes->SetString(2, automatic + " <100 BPM");
    modes->SetString(3, automatic + " >100 BPM");
  }
  if (wxTextCtrl* field = dialog->valueField()) field->SetMaxLength(kValueFieldChars);
  dialog->deckIndex = deck;
  float const tempo = tempoReader.load()(*source);
  dialog->previousBpm = tempo;
  wxString shown = kNoTempoText;
  if (inTempoRange(tempo)) {
    shown = tempoText(tempo);
    // Read back from the shown text so that an untouched field compares equal later. A deck at
    // 127.996 shows 128.00 and stores 128; with 127.996 stored, pressing OK without an edit would
    // count as a change and lock the tempo.
    dialog->previousBpm = static_cast<float>(numtext::leadingDouble(shown.utf8_str()));
  }
  dialog->showTempoText(shown);
  appState().windows.tempoDialog = dialog;
  dialog->Show();
}

void CTempoDialog::applyTempoAndClose() {
  auto* modes = dynamic_cast<wxRadioBox*>(FindWindow(kBpmModeId));
  CSoundSource* deck = engineDeck(deckIndex);
  wxTextCtrl* field = valueField();
  if (deck != nullptr && modes != nullptr && field != nullptr) {
    int const mode = modes->GetSelection();
    if (mode == 0) {
      auto const typed = static_cast<float>(numtext::leadingDouble(field->GetValue().utf8_str()));
      // NaN on either side counts as a change.
      bool const changed = !(typed == previousBpm);
      // A tempo outside the range, such as 200, or a NaN leaves the deck as it was, and the dialog
      // still closes.
      if (changed && inTempoRange(typed)) deck->SetForceLockBPM(typed);
    } else if (mode >= 1 && mode <= 3) {
      // Selection 2 is passed as -2. A negative number cannot be mistaken for a typed tempo, which
      // is above 45.
      deck->SetForceLockBPM(static_cast<float>(-mode));
    }
  }
  Close(false);
}

// The tempo is the mean over the whole run of taps, not the last gap: intervals x 60000 / span in
// ms. Taps at 0, 500 and 1000 ms give tapCount 3 and span 1000, so 2 x 60000 / 1000 = 120.00. The
// first tap of a run has no interval and shows 0.00.
void CTempoDialog::tapBeat() {
  int const before = tapCount++;
  float bpm = 0.0f;
  if (before == 0) {
    tapTimer = QVHighPrecisionTimeCounter();
    tapTimer.takeNewMeasurement();
  } else {
    tapTimer.takeNewMeasurement();
    if (tapTimer.latest - tapTimer.previous >= kTapRestartMs) {
      // After too long a pause this tap becomes the first of a new run. Timer and count must
      // restart together, or the intervals would no longer match the span.
      tapTimer = QVHighPrecisionTimeCounter();
      tapTimer.takeNewMeasurement();
      tapCount = 1;
    } else if (int64_t const span = tapTimer.latest - tapTimer.first; span > 0) {
      // Taps within one millisecond have no span: they show 0.00.
      bpm = static_cast<float>((tapCount - 1) * 60000.0 / static_cast<double>(span));
    }
  }
  showTempoText(tempoText(bpm));
}

void CTempoDialog::checkTempoField() {
  wxTextCtrl* field = valueField();
  if (field == nullptr) return;
  wxString const typed = field->GetValue();
  // Empty text is let through so that the user can clear the field and type anew. Other text whose
  // leading number reads as 0 is replaced by the last accepted text.
  if (!typed.empty() && static_cast<float>(numtext::leadingDouble(typed.utf8_str())) == 0.0f) {
    field->ChangeValue(lastValidBpmText);
  }
  // Read from the field again, since the text may just have been put back.
  lastValidBpmText = field->GetValue();
}

void CTempoDialog::tempoModeChanged() {
  auto* modes = dynamic_cast<wxRadioBox*>(FindWindow(kBpmModeId));
  wxWindow* label = FindWindow(kBpmLabelId);
  wxWindow* tap = FindWindow(kTapBeatId);
  wxTextCtrl* field = valueField();
  // All four controls or none: a layout lacking one is left untouched.
  if (modes == nullptr || label == nullptr || tap == nullptr || field == nullptr) return;
  bool const manual = modes->GetSelection() == 0;
  // Typing and tapping only matter for manual input, as applyTempoAndClose ignores the field in
  // the other modes.
  label->Enable(manual);
  field->Enable(manual);
  tap->Enable(manual);
}

void EditBPMWindow_SaveAndClose() {
  toMainThread([] { pressButton(wxID_OK); });
}

void EditBPMWindow_Tap() {
  toMainThread([] { pressButton(CTempoDialog::kTapBeatId); });
}

TQVHandlerTable tempoDialogHandlers() {
  // Static, because the returned table points into this array and is used after the function has
  // returned.
  static TQVActionHandlerEntry const kHandlers[] = {
      {"FEditSongBPM", QVHandlerForm::Action, {&FEditSongBPM}},
  };
  return {kHandlers, static_cast<int>(std::size(kHandlers))};
}
