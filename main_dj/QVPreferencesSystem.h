// The preferences system over the vocabulary of settings (gui/QVPreferenceVocabulary.h): its
// creation at start-up (the store, the load and its replay, the defaults; the dialog when first
// opened), and the change handler that makes every setting take effect.
//
// Threads. createPreferencesSystem, the dialog and openPreferencesWindow run on the main thread. The change
// handler runs on the thread that wrote the key (the dialog and start-up on the main thread,
// skin scripts and the per-frame tick on the render thread). Engine and skin-node effects
// happen there and then; what touches the toolkit (the dialog, tooltips, the video window,
// messages) is posted to the main thread when the write came from another thread, and the
// device, latency and skin branches, which open devices and show them in the dialog's lists,
// are posted whole so that they keep their order.
//
// Ownership: the store is made at start-up, the dialog when first opened; both live until
// shutdown, which detaches the store from the dialog, destroys the dialog and deletes the store.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/QVString.h"
#include "gui/QVPreferences.h"
#include "gui/QVPreferenceVocabulary.h"
#include "gui/QVPreferencesDialog.h"

class QVDrawNode;
class wxWindow;
struct TQVHandlerTable;

// --- Creation ---
// Creates the store at `path` with the change handler, loads and replays it (every setting
// takes effect, the audio devices are opened) and writes the missing defaults. The dialog is
// not built here. 1 when the store exists afterwards; a second call returns 1 and does nothing.
int createPreferencesSystem(wxWindow* unused, char const* path);
// The dialog (parent: the main frame), built and set from the store on the first call; null
// before the store exists.
QVPreferencesDialog* openedPreferencesDialog();
// Shutdown's half: detaches and destroys the dialog, saves and deletes the store.
void destroyPreferencesSystem();

// The dialog's button and list callback (by window id).
void preferenceGuiControlChanged(void* dialog, int windowId);
// The "cfg" buttons' way in (openPreferences): the dialog, made when first opened.
void openPreferencesWindow();

// --- Change handling ---
void preferenceChanged(void* store, char const* key, QVPreferenceType type, int intValue, float floatValue,
                       char const* textValue, bool fromDialog, bool fromLoad);
// Every control and text of a freshly built dialog from the store and the open devices.
void showPreferencesInDialog();
void updatePitchRangeFromSettings(int deck);
void updateCutoffFilterModeForAllDecks();
// The video files of `folder` in listing order (folders skipped whatever their name).
void refreshLinkVideoFiles(QVString const& folder);

// The dialog texts the handler writes, by value; "" where the value has none.
std::string autoMixFadeTimeText(int tenths);
std::string autoMixLimitTrackText(int units);
std::string pitchRangeText(int step);
std::string cutoffFilterText(int mode);
// Null where the value leaves the text as it is.
char const* keyStepperText(int step);
char const* samplerModeText(int mode);
// The text id of the crossfader curve's word: 158 soft, 159 normal, 160 hard.
int crossfaderCurveTextId(int value);
// Pitch slider limit in hundredths of a percent for a PitchRange step (1600 outside 1..6).
int pitchRangeLimit(int step);

// The auto-cue thresholds in dB, soft detection on and off.
constexpr float kSoftAutoCueInDb = -48.0f;
constexpr float kSoftAutoCueOutDb = -48.0f;
constexpr float kAutoCueInDb = -10.0f;
constexpr float kAutoCueOutDb = -12.0f;

