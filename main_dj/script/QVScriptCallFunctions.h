// The rows of the script call table that have a function of their own. Each takes the values
// and the deck as the call resolved them; for the sampler rows value1 counts samplers from 1.
// The thread that runs the script calls them.
#pragma once

void callDj_MoveLBCursorInc(int value1, int value2, int deck);
void callDj_SetPitchRange(int value1, int value2, int deck);
void callDj_SamplerPlay(int value1, int value2, int deck);
void callDj_SamplerStop(int value1, int value2, int deck);
void callDj_SamplerInstant(int value1, int value2, int deck);
void callDj_SamplerVolume(int value1, int value2, int deck);
void callDj_Hide(int value1, int value2, int deck);
void callDj_Show(int value1, int value2, int deck);
void callDj_Sleep(int value1, int value2, int deck);
void callDj_LBToggleSelect(int value1, int value2, int deck);
void callDj_LBBrowserSelect(int value1, int value2, int deck);
void callDj_LBListSelect(int value1, int value2, int deck);
void callDj_DeckLBLoad(int value1, int value2, int deck);
void callDj_DeckSearchJW(int value1, int value2, int deck);
void callDj_DeckScratchJW(int value1, int value2, int deck);
void callDj_DeckJogWheelMove(int value1, int value2, int deck);
void callDj_DeckJogWheelHold(int value1, int value2, int deck);
void callDj_DeckIncPitch(int value1, int value2, int deck);
void callDj_DeckEditBpm(int value1, int value2, int deck);
void callDj_DeckSaveBpm(int value1, int value2, int deck);
void callDj_DeckTapBpm(int value1, int value2, int deck);
void callDj_DeckLoopNormal64ths(int value1, int value2, int deck);
void callDj_DeckLoopInstant64ths(int value1, int value2, int deck);

// Tap tempo on the main thread: a value from kTapThreshold up taps the open tempo dialog, any
// other press goes to the deck's tempo edit button. The requester hands the value and the deck
// over inside the posted call; request 0 repeats the last tap the main thread saw.
void deckTapTempo(int value, int deck);
// Main thread: request 0 of the main thread's requests.
void repeatLastTempoTap();
// The tap-tempo value from which a press counts as a tap.
inline constexpr int kTapThreshold = 64;
// The per-deck tempo edit button.
inline constexpr int kEditBpmAction = 82;

// The longest a script may block its thread with "sleep": it may be the render thread.
inline constexpr int kScriptSleepCapMs = 1000;
// How "sleep" waits once capped: the calling thread's own sleep, or (tests) a stand-in that
// notes the wait instead; null restores the thread's sleep.
using TScriptSleep = void (*)(int ms);
void setScriptSleepForTests(TScriptSleep sleep);
