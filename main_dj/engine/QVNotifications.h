// Engine notifications: what changed in the engine, told to the skin and to the controllers.
// Every notification is a named slot of one fixed table (53 per-deck names for decks 0-3,
// then 24 global names; its order is part of the script-facing API). Producers write a slot's
// current value with SetControllerNotification; every 0.065 s the per-frame tick calls
// HandleControllerNotifications, which refreshes the slots it polls itself (deck, loop, cue,
// sampler and list states, with the blink rhythms) and sends each slot whose value changed
// since it was last sent: to the skin through MainNotification and to the controller fan-out.
// A value that changes several times within one period is sent once, with its latest value.
//
// Threads: SetControllerNotification from the main and render threads; the pass, the skin
// updates and the fan-out on the render thread. A short lock guards the slots' values; the
// sends run outside it, from a copy of the changed slots.
#pragma once

#include <functional>

constexpr int kCtrlNotifsTotal = 236;
constexpr int kCtrlNotifTextBytes = 512;

struct TQVNotificationValue {
  int value = 0;
  double number = 0;
  char text[kCtrlNotifTextBytes] = {};
};

// Finds the slot of `name` (exact) and `deck` (0-3 for per-deck names, -1 for global ones);
// nothing when there is none. A null text keeps the slot's text; a longer text is cut to 511
// bytes at a character boundary.
void SetControllerNotification(char const* name, int deck, int value, double number, char const* text);

int getCtrlNotifsTotal();
// The name and deck of slot `index` (0..235); null and -2 outside the table.
char const* getCtrlNotifName(int index);
int getCtrlNotifDeck(int index);
bool getCtrlNotifValue(int index, TQVNotificationValue& out);

// The periodic pass (render thread).
void HandleControllerNotifications();

// Shows one notification in the skin (lit buttons, cue and loop time labels).
void MainNotification(char const* name, int deck, int value, double number, char const* text);

// Where every sent notification goes after the skin: the controllers and the skin script.
using TNotificationFanOut = std::function<void(char const* name, int deck, int value, double number, char const* text)>;
void setNotificationFanOut(TNotificationFanOut fanOut);

// Every slot and blink counter back to its start (tests).
void resetControllerNotifications();
