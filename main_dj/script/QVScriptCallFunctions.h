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

// The longest a script may block its thread with "sleep": it may be the render thread.
inline constexpr int kScriptSleepCapMs = 1000;
// How "sleep" waits once capped: the calling thread's own sleep, or (tests) a stand-in that
// notes the wait instead; null restores the thread's sleep.
using TScriptSleep = void (*)(int ms);
void setScriptSleepForTests(TScriptSleep sleep);
