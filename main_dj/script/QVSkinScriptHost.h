// The skin-script host: the one script engine of the running skin, made from the script text
// the skin loader joins, and the eight host functions through which that script reaches the
// system (call, callNode, debug, getValue, getId, getSetting, setSetting, testArraysDebug).
// Nothing else is offered to a skin script: skins are code users install from anywhere.
//
// Threads: the script runs on the main thread. The notifications the render thread's tick
// raises, and script controls pressed from other threads, are queued and handed to the main
// thread: the render thread never waits for a script, not even one that runs away. One lock
// covers every use and every replacement of the engine; an engine is never replaced from
// inside a call into it (the replacement waits until the outermost call on that thread has
// returned). A call that runs longer than kSlowScriptCallMs is logged; a script stopped at its
// time limit (QVJavaScript_Core::kRunTimeLimitSeconds) kRunawayStopsToSwitchOff times is
// switched off until the skin is loaded again, and the user is told.
#pragma once

class QVNodeManager;

inline constexpr int kSlowScriptCallMs = 100;
inline constexpr int kRunawayStopsToSwitchOff = 2;

// Replaces the engine by one evaluated from `scriptText`; false, with no engine left, when the
// text is empty or does not evaluate (logged unless empty). Inside a call into the script the
// replacement (followed by skinInit) waits until the outermost call on this thread returned.
bool initSkinScript(char const* scriptText);
// The script's "skinInit" with -1; nothing without an engine.
void callSkinInitFunction();
// The named script function with three integers; false without an engine or when the call
// fails.
bool callSkinCallbackFunction(char const* functionName, int a, int b, int c);
// The script's "notificationReceived" (-1, name, deck, value, number, text or 0); the beat
// notifications are not sent. Called off the main thread it queues the call for the main
// thread and returns at once.
void sendSkinScriptNotification(char const* name, int deck, int value, double number, char const* text);
// True while an engine exists.
bool hasSkinScript();
// True once the running skin's script was switched off for running away.
bool isSkinScriptSwitchedOff();

// Connects the host to a node manager's skin loading and the notifications to the controllers
// and the skin script.
void installSkinScriptHost(QVNodeManager& manager);

// A setting written on behalf of a script: at once on the main thread; from any other thread
// the write (and with it the change handler's toolkit work) is handed to the main thread.
void setSettingFromScript(char const* name, int value);
void setSettingFromScript(char const* name, float value);
void setSettingFromScript(char const* name, char const* value);
