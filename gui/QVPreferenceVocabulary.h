// The vocabulary of settings: every key with its type, its default and its settings-dialog
// control, the order defaults are written and controls bound in, and the routing keys.
// Constant tables: any thread.
#pragma once

#include "gui/QVPreferences.h"
#include "gui/QVPreferencesDialog.h"

struct TQVPreferenceKey {
  char const* name;
  QVPreferenceType type;
  bool hasDefault;
  int intDefault;
  char const* textDefault;  // null for a default worked out at start-up
  int windowId;             // 0: no settings control
  PreferenceGuiType kind;
  // A skin's script may change it: display and mixing options, the ones a skin's own controls
  // stand for. A skin can come from the user's folder, written by anyone; its script must not
  // reach the audio devices and routing, the broadcast server and its password, the folders
  // the application reads files from, or anything else of the user's set-up.
  bool skinsMaySet = false;
};

constexpr int kPreferenceKeyCount = 87;
constexpr int kPreferenceDefaultCount = 81;
constexpr int kPreferenceBindingCount = 61;
constexpr int kRoutingKeyCount = 15;
constexpr int default_audio_device_latency = 27;

// Every key, in the order of the tables (general switches, general choices, audio, video,
// broadcast, main-window state).
extern TQVPreferenceKey const kPreferenceKeys[kPreferenceKeyCount];
// The keys with a default, in the order they are written; and the bound keys, in the order
// they are bound.
extern char const* const kPreferenceDefaultOrder[kPreferenceDefaultCount];
extern char const* const kPreferenceBindingOrder[kPreferenceBindingCount];
// The routing keys, in the order the device branch writes them.
extern char const* const kRoutingKeys[kRoutingKeyCount];
TQVPreferenceKey const* findPreferenceKey(char const* name);
