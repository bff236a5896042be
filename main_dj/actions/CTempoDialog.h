// The tempo dialog: type, tap or choose the detection range of one deck's tempo. It is
// modeless; at most one is open (appState().windows.tempoDialog), and it destroys itself when closed.
// Its standard buttons (5100-5104) are told apart by whether it is the open one.
//
// Main thread only. Requests from other threads (a script's tap or save) go through the main
// frame's callAsyncInMainThread.
#pragma once

#include "common/QVHighPrecisionTimeCounter.h"
#include "gui/CCatchEventsDialog.h"
#include "gui/QVDialogLayouts.h"

class CSoundSource;
class QVDrawNode;
class wxTextCtrl;
struct TQVHandlerTable;

// The dialog's ids are its layout's.
class CTempoDialog : public CCatchEventsDialog, public QVDialogLayoutIds {
 public:
  explicit CTempoDialog(wxWindow* parent);
  ~CTempoDialog() override;

  int deckIndex = -1;
  float previousBpm = 0.0f;
  wxTextCtrl* bpmValueField = nullptr;
  int tapCount = 0;
  QVHighPrecisionTimeCounter tapTimer;
  wxString lastValidBpmText;

  bool isOpenTempoDialog() const;
  // How the dialog reads a deck's tempo; the deck's own reading unless replaced (null
  // restores it).
  using TempoReader = float (*)(CSoundSource& deck);
  static void setTempoReader(TempoReader reader);

 private:
  friend void FEditSongBPM(int value, int id, int deck, QVDrawNode* node);
  ButtonUse onButton(int id) override;
  void onText(int id) override;
  void onRadioBox(int id) override;
  void onClosing() override;
  wxTextCtrl* valueField();
  void showTempoText(wxString const& text);
  void applyTempoAndClose();
  void tapBeat();
  void checkTempoField();
  void tempoModeChanged();
};

// Opens the tempo dialog for deck 0 or 1 (any other deck is ignored). `value` and `id` are
// only logged. Any thread: off the main thread the opening is posted there.
void FEditSongBPM(int value, int id, int deck, QVDrawNode* node);
// Press OK, respectively Tap Beat, of the open tempo dialog; nothing without one. Any thread.
void EditBPMWindow_SaveAndClose();
void EditBPMWindow_Tap();

// The skin's tempo text.
TQVHandlerTable tempoDialogHandlers();
