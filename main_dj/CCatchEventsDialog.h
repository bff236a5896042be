// CCatchEventsDialog: the one dialog class behind the dialogs whose controls come from the
// generated layouts (the tempo dialog, the column order dialog, and the overlay and tag
// editors that derive from it). It catches every control event of its children and chooses
// what to do by the sending control's window id; ids are unique across the layouts, so an id
// also names the dialog. Only the standard buttons (5100-5104) are told apart by whether this
// is the open tempo dialog. A handler that lets an event go on marks it skipped, so the
// toolkit's default runs: for a button that ends a modal dialog with the button's id.
//
// The tempo dialog is modeless; at most one is open, EditBPMWindow_dialog, and it destroys
// itself when closed. The others are modal and live on their opener's stack.
//
// Main thread only. Requests from other threads (a script's tap or save) go through the main
// frame's callAsyncInMainThread.
#pragma once

#include <wx/dialog.h>

#include "common/QVHighPrecisionTimeCounter.h"
#include "gui/QVDialogLayouts.h"

class CSoundSource;
class QVDrawNode;
class QVNodePlaylist;
class wxColourPickerEvent;
class wxFontPickerEvent;
class wxTextCtrl;
struct TQVHandlerTable;

// The tempo and column order dialogs' ids are their layouts'.
class CCatchEventsDialog : public wxDialog, public QVDialogLayoutIds {
 public:
  // Overlay editor: its item list, buttons, radio buttons, pickers and sliders.
  static constexpr int kOverlayListId = 10177;
  static constexpr int kOverlayButtonIds[] = {10178, 10179, 10180, 10181, 10182, 10183, 10184, 10190, 10195};
  static constexpr int kOverlayFontId = 10191;
  static constexpr int kOverlayColourId = 10192;
  static constexpr int kOverlaySliderIds[] = {10207, 10209, 10211};

  CCatchEventsDialog(wxWindow* parent, wxWindowID id, wxString const& title, wxPoint const& pos = wxDefaultPosition,
                     wxSize const& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE,
                     wxString const& name = "catchEventsDialog");
  ~CCatchEventsDialog() override;

  // The tempo dialog's state.
  int deckIndex = -1;
  float previousBpm = 0.0f;
  wxTextCtrl* bpmValueField = nullptr;
  int tapCount = 0;
  QVHighPrecisionTimeCounter tapTimer;
  wxString lastValidBpmText;
  // The column order dialog's view.
  QVNodePlaylist* columnsPlaylist = nullptr;

 protected:
  // The overlay editor's controls, by window id; a derived dialog gives them their effect.
  virtual void onOverlaySlider(int /*id*/) {}
  virtual void onOverlayButton(int /*id*/) {}
  virtual void onOverlayRadioButton(int /*id*/) {}
  virtual void onOverlayFontChanged() {}
  virtual void onOverlayColourChanged() {}
  virtual void onOverlayItemToggled(int /*index*/) {}
  virtual void onOverlayItemSelected(int /*index*/) {}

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

  // --- The tempo dialog (CCatchEventsDialog_Tempo.cpp) ---
 public:
  bool isOpenTempoDialog() const;
  // How the dialog reads a deck's tempo; the deck's own reading unless replaced (null
  // restores it).
  using TempoReader = float (*)(CSoundSource& deck);
  static void setTempoReader(TempoReader reader);

 private:
  friend void FEditSongBPM(int value, int id, int deck, QVDrawNode* node);
  wxTextCtrl* valueField();
  void showTempoText(wxString const& text);
  void applyTempoAndClose();
  void tapBeat();
  void checkTempoField();
  void tempoModeChanged();

  // --- The column order dialog (CCatchEventsDialog_Columns.cpp) ---
 public:
  // Refills the column list from the view, selecting `selected` (-1: none).
  void fillColumnList(int selected);

 private:
  void moveSelectedColumn(bool up);
};

// The open tempo dialog, null when none.
extern CCatchEventsDialog* EditBPMWindow_dialog;

// Opens the tempo dialog for deck 0 or 1 (any other deck is ignored). `value` and `id` are
// only logged. Any thread: off the main thread the opening is posted there.
void FEditSongBPM(int value, int id, int deck, QVDrawNode* node);
// Press OK, respectively Tap Beat, of the open tempo dialog; nothing without one. Any thread.
void EditBPMWindow_SaveAndClose();
void EditBPMWindow_Tap();

// Runs the column order dialog (modal) for a track list view; nothing for null.
void ShowReorderColumnsDialog(QVNodePlaylist* playlist);
// The view's column-order handler: node is the track list view.
void showReorderColumnsDialog(int, int, int, QVDrawNode* node);

// The skin's tempo text and the list header's column-order slot.
TQVHandlerTable catchEventsDialogHandlers();
