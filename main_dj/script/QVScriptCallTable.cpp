/*
 * Looks up a script's call by name in one constant table and carries it out, either through the
 * row's own function or by operating the skin control the row names. executeCallDj finds the row,
 * checks how many arguments came, splits them into a deck and two values, and then takes one of
 * those two ways. Rows with a control go on through controllerCallFunctionCallback, which turns
 * the row's kind into a button press, a switch setting or a slider move. The table holds control
 * names rather than node ids, so a name is resolved at each call. Nothing here keeps state between
 * calls.
 */
#include "main_dj/script/QVScriptCallTable.h"

#include <cstring>
#include <iterator>

#include "actions_dj/ActionVocabulary.h"
#include "common/QVLogging.h"
#include "main_dj/script/QVScriptCallFunctions.h"
#include "main_dj/frame/QVMoveSlider.h"
#include "main_dj/script/QVScriptNodes.h"

namespace {

// Row shapes: G global, D per deck; the digit is the kind; F a row with a function.
constexpr TCallDjEntry G(int kind, char const* name, char const* control) {
  // The trailing numbers fill global, parameterCount, minimumArguments and defaultValue. With a
  // minimum of 1 even a plain button needs a value: call("minimize") passes one argument and is
  // refused, while call("minimize", 127) passes two and presses with 127.
  return {name, nullptr, kind, control, 1, 1, 1, -1};
}
// Same argument rules as G. The control stays null, which is fine because executeCallDj tests the
// function first and does not read the control of such a row.
constexpr TCallDjEntry GF(int kind, char const* name, TCallDjFunction fn) { return {name, fn, kind, nullptr, 1, 1, 1, -1}; }
// The minimum counts the name. 1 lets call("deckSync", 0) through with nothing but a deck; 2 makes
// the value compulsory, so call("setDeckPitch", 0) is refused instead of moving the slider to the
// default of -1.
constexpr TCallDjEntry D(int kind, char const* name, char const* control, int minimum = 1) {
  return {name, nullptr, kind, control, 0, 3, minimum, -1};
}
// The default stands in for whichever value the script leaves out. On the jog wheel rows with a
// minimum of 2 and a default of 100, value1 has to come from the script, so the 100 reaches
// value2: call("searchDeckJW", 0, 5) runs the function with 5, 100 and deck 0.
constexpr TCallDjEntry DF(int kind, char const* name, TCallDjFunction fn, int minimum = 1, int defaultValue = -1) {
  return {name, fn, kind, nullptr, 0, 3, minimum, defaultValue};
}

// Rows are found by name, so their order would matter only if two shared a name: the first would
// win. Two names may drive one control in different ways: "micTalkOver" presses "talkover",
// "setMicTalkOver" sets its switch. executeCallDj does not use the kind of a row with a function,
// so the 0 on the two 64ths rows has no effect there.
constexpr TCallDjEntry kCalls[] = {
    // Global sliders and knobs.
    G(4, "setCrossfader", "crossfader"), G(4, "setCFCurve", "cf_curve"), G(4, "setCFAudio", "cf_audio"),
    G(4, "setCFVideo", "cf_video"), G(4, "setCuePflMix", "cue_pfl_mix"), G(4, "setCuePgmMix", "cue_pgm_mix"),
    G(4, "setMasterBalance", "master_balance"), G(4, "setMasterVolume", "master_volume"),
    G(4, "setMasterGain", "master_gain"), G(4, "setMonitorVolume", "monitor_volume"),
    G(4, "setMonitorGain", "monitor_gain"), G(4, "setPreview", "preview"), G(4, "setMicVolume", "microphone_volume"),
    G(4, "setMicGain", "mic_gain"), G(4, "setMicEqLow", "mic_eq_low"), G(4, "setMicEqMid", "mic_eq_mid"),
    G(4, "setMicEqHigh", "mic_eq_high"), G(4, "setSamplerMasterVolume", "sampler_master_volume"),
    GF(4, "lbMoveCursor", &callDj_MoveLBCursorInc), GF(4, "setPitchRange", &callDj_SetPitchRange),
    // Global buttons.
    G(1, "minimize", "minimize"), G(1, "maximize", "maximize"), G(1, "closeapp", "close"), G(1, "listInsert", "insert"),
    G(1, "listInsertAll", "insert_all"), G(1, "listNew", "list_new"), G(1, "listDelete", "list_delete"),
    G(1, "listEdit", "list_edit"), G(1, "listImport", "list_import"), G(1, "listExport", "list_export"),
    G(1, "listTagEdit", "list_tag_edit"), G(1, "listAdd", "add"), G(1, "listAddDir", "add_dir"),
    G(1, "listRemove", "remove"), G(1, "listClear", "clear"), G(1, "listRandom", "random"),
    G(1, "listShuffle", "shuffle"), G(1, "listDragUp", "drag_up"), G(1, "listDragDown", "drag_down"),
    G(1, "listDragTop", "drag_top"), G(1, "listDragBottom", "drag_bottom"), G(1, "listSelect", "playlist_sel"),
    G(1, "record", "recording"), G(1, "mixNext", "autodj_next"), G(1, "mixNextToLeft", "autodj_to_left"),
    G(1, "mixNextToRight", "autodj_to_right"), G(1, "setAutoDj", "autodj"), G(1, "previewSong", "ss_preview"),
    G(1, "searchStop", "search_stop"), G(1, "autoDjMore", "autodj_more"), G(1, "autoDjLess", "autodj_less"),
    G(1, "limiter", "limiter"), G(1, "reloadSkin", "reload_skin"), G(1, "reloadMidi", "reload_midi"),
    G(1, "videoOverlays", "show_video_overlays"), G(1, "phonesSplit", "phones_split"), G(1, "syncLock", "sync_lock"),
    G(1, "masterFxAdd", "fx_master_add"), G(1, "masterFxSel", "fx_master_sel"), G(1, "samplesSel", "fx_samples_sel"),
    G(1, "micFxSel", "fx_mic_sel"), G(1, "micFxAdd", "fx_mic_add"), G(1, "micTalkOver", "talkover"),
    G(1, "micOnAir", "onair"),
    G(3, "setMicTalkOver", "talkover"), G(3, "setMicOnAir", "onair"),
    G(1, "micEqLowKill", "mic_kill_low"), G(1, "micEqMidKill", "mic_kill_mid"), G(1, "micEqHighKill", "mic_kill_high"),
    G(1, "showHelp", "about"), G(1, "showCfg", "cfg"), G(1, "sampler1", "sampler1_play"),
    G(1, "sampler2", "sampler2_play"), G(1, "sampler3", "sampler3_play"), G(1, "sampler4", "sampler4_play"),
    G(1, "sampler5", "sampler5_play"), G(1, "sampler6", "sampler6_play"), G(1, "sampler7", "sampler7_play"),
    G(1, "sampler8", "sampler8_play"),
    GF(1, "samplerPlay", &callDj_SamplerPlay), GF(1, "samplerStop", &callDj_SamplerStop),
    GF(1, "samplerInstant", &callDj_SamplerInstant), GF(1, "samplerVolume", &callDj_SamplerVolume),
    GF(1, "hide", &callDj_Hide), GF(1, "show", &callDj_Show), GF(1, "sleep", &callDj_Sleep),
    G(3, "setPhonesSplit", "phones_split"),
    GF(1, "lbToggleSelect", &callDj_LBToggleSelect), GF(1, "lbBrowserSelect", &callDj_LBBrowserSelect),
    GF(1, "lbListSelect", &callDj_LBListSelect),
    // Per-deck sliders and knobs.
    D(4, "setDeckVolume", "deck_volume", 2), D(4, "setDeckPitch", "deck_pitch", 2),
    D(4, "setDeckPitchKey", "deck_pitch_key", 2), D(4, "setDeckPos", "deck_pos", 2),
    D(4, "setDeckCutoff", "deck_cutoff_filter", 2), D(4, "setDeckGain", "deck_gain", 2),
    D(4, "setDeckEqLow", "deck_eq_low", 2), D(4, "setDeckEqMid", "deck_eq_mid", 2),
    D(4, "setDeckEqHigh", "deck_eq_high", 2),
    DF(4, "searchDeckJW", &callDj_DeckSearchJW, 2, 100), DF(4, "scratchDeckJW", &callDj_DeckScratchJW, 2, 100),
    DF(4, "moveDeckJogWheel", &callDj_DeckJogWheelMove, 2, 100), DF(4, "holdDeckJogWheel", &callDj_DeckJogWheelHold),
    DF(4, "moveDeckPitch", &callDj_DeckIncPitch, 2),
    D(4, "deckFxPanDW", "deck_fx_pan_drywet", 2), D(4, "deckFxFlangerDW", "deck_fx_flanger_drywet", 2),
    D(4, "deckFxPhaserDW", "deck_fx_phaser_drywet", 2), D(4, "deckFxReverbDW", "deck_fx_reverb_drywet", 2),
    D(4, "deckFxEchoDW", "deck_fx_echo_drywet", 2), D(4, "deckFxDelayDW", "deck_fx_delay_drywet", 2),
    D(4, "deckFxBeatwawDW", "deck_fx_beatwaw_drywet", 2),
    D(4, "deckFxPanP1", "deck_fx_pan_param1", 2), D(4, "deckFxFlangerP1", "deck_fx_flanger_param1", 2),
    D(4, "deckFxPhaserP1", "deck_fx_phaser_param1", 2), D(4, "deckFxReverbP1", "deck_fx_reverb_param1", 2),
    D(4, "deckFxEchoP1", "deck_fx_echo_param1", 2), D(4, "deckFxDelayP1", "deck_fx_delay_param1", 2),
    D(4, "deckFxBeatwawP1", "deck_fx_beatwaw_param1", 2),
    D(4, "deckFxPanP2", "deck_fx_pan_param2", 2), D(4, "deckFxFlangerP2", "deck_fx_flanger_param2", 2),
    D(4, "deckFxPhaserP2", "deck_fx_phaser_param2", 2), D(4, "deckFxReverbP2", "deck_fx_reverb_param2", 2),
    D(4, "deckFxEchoP2", "deck_fx_echo_param2", 2), D(4, "deckFxDelayP2", "deck_fx_delay_param2", 2),
    D(4, "deckFxBeatwawP2", "deck_fx_beatwaw_param2", 2),
    D(4, "deckFx1DryWet", "deck_fx1_drywet", 2), D(4, "deckFx1Param1", "deck_fx1_param1", 2),
    D(4, "deckFx1Param2", "deck_fx1_param2", 2), D(4, "deckFx2DryWet", "deck_fx2_drywet", 2),
    D(4, "deckFx2Param1", "deck_fx2_param1", 2), D(4, "deckFx2Param2", "deck_fx2_param2", 2),
    // Per-deck buttons.
    DF(1, "deckLBLoad", &callDj_DeckLBLoad),
    D(1, "deckFxSel", "fx_sel"), D(1, "deckFxAdd", "fx_add"), D(1, "deckSync", "deck_sync"),
    D(1, "deckMatch", "deck_match"), D(1, "deckMonitor", "deck_monitor"), D(1, "deckBoost", "deck_boost"),
    D(1, "deckMute", "deck_mute"), D(1, "deckInMaster", "deck_in_master"),
    DF(1, "deckEditBpm", &callDj_DeckEditBpm), DF(1, "deckSaveBpm", &callDj_DeckSaveBpm),
    DF(1, "deckTapBpm", &callDj_DeckTapBpm),
    D(1, "deckBackToTop", "deck_back_to_top"), D(1, "deckSetCue", "deck_setcue"), D(1, "deckCue", "deck_cue"),
    D(1, "deckPlayPause", "deck_play_pause"), D(1, "deckCuePlay", "deck_cue_play"),
    D(1, "deckBendDown", "deck_bend_down"), D(1, "deckBendUp", "deck_bend_up"), D(1, "deckUnload", "deck_unload"),
    D(1, "deckRev", "deck_rev"), D(1, "deckFwd", "deck_fwd"), D(1, "deckResetPitch", "deck_reset_pitch"),
    D(1, "deckLoadNext", "deck_load"), D(1, "deckLoopInEnd", "deck_loop_in_end"),
    D(1, "deckLoopExit", "deck_loop_out"), D(1, "deckLoopExitOrReloop", "deck_loop_out_or_reloop"),
    D(1, "deckLoopReloop", "deck_loop_reloop"), D(1, "deckLoopPrev", "deck_loop_prev"),
    D(1, "deckLoopNext", "deck_loop_next"), D(1, "deckLoopLess", "deck_loop_less"),
    D(1, "deckLoopMore", "deck_loop_more"), D(1, "deckLoop1_16", "deck_loop_sixteenth"),
    D(1, "deckLoop1_8", "deck_loop_eighth"), D(1, "deckLoop1_4", "deck_loop_quarter"),
    D(1, "deckLoop1_2", "deck_loop_half"), D(1, "deckLoop1", "deck_loop_1"), D(1, "deckLoop2", "deck_loop_2"),
    D(1, "deckLoop4", "deck_loop_4"), D(1, "deckLoop8", "deck_loop_8"), D(1, "deckLoop16", "deck_loop_16"),
    D(1, "deckLoop32", "deck_loop_32"),
    DF(0, "deckLoopNormal64ths", &callDj_DeckLoopNormal64ths),
    DF(0, "deckLoopInstant64ths", &callDj_DeckLoopInstant64ths),
    D(1, "deckLoopPoint1", "deck_loop1"), D(1, "deckLoopPoint2", "deck_loop2"), D(1, "deckLoopPoint3", "deck_loop3"),
    D(1, "deckLoopPoint4", "deck_loop4"), D(1, "deckLoopPoint5", "deck_loop5"), D(1, "deckLoopSong", "deck_loop_song"),
    D(1, "deckLoopMode", "deck_loop_mode"), D(1, "deckSlowBpm", "deck_slow_bpm"), D(1, "deckReverse", "deck_reverse"),
    D(1, "deckBrake", "deck_brake"), D(1, "deckEqLowKill", "deck_kill_low"), D(1, "deckEqMidKill", "deck_kill_mid"),
    D(1, "deckEqHighKill", "deck_kill_high"), D(1, "deckSearchLeft", "deck_search_left"),
    D(1, "deckSearchRight", "deck_search_right"), D(1, "deckScratch", "deck_scratch"),
    D(1, "deckSkipBeatPrev", "deck_skip_beat_prev"), D(1, "deckSkipBeatNext", "deck_skip_beat"),
    D(1, "deckSkipBarPrev", "deck_skip_bar_prev"), D(1, "deckSkipBarNext", "deck_skip_bar"),
    D(1, "deckKeyLock", "deck_key_lock"), D(1, "deckAnalogIn", "deck_analogin"),
    D(1, "deckTimecodeIn", "deck_timecodein"), D(1, "deckFxPan", "deck_fx_pan"),
    D(1, "deckFxFlanger", "deck_fx_flanger"), D(1, "deckFxPhaser", "deck_fx_phaser"),
    D(1, "deckFxReverb", "deck_fx_reverb"), D(1, "deckFxEcho", "deck_fx_echo"), D(1, "deckFxDelay", "deck_fx_delay"),
    D(1, "deckFxBeatwaw", "deck_fx_beatwaw"), D(1, "deckCueIn", "deck_cue_in"), D(1, "deckCueOut", "deck_cue_out"),
    D(1, "deckCuePos1", "deck_cuepos_1"), D(1, "deckCuePos2", "deck_cuepos_2"), D(1, "deckCuePos3", "deck_cuepos_3"),
    D(1, "deckCuePos4", "deck_cuepos_4"), D(1, "deckCuePos5", "deck_cuepos_5"), D(1, "deckCuePos6", "deck_cuepos_6"),
    D(1, "deckCuePos7", "deck_cuepos_7"), D(1, "deckCuePos8", "deck_cuepos_8"), D(1, "deckCuePos9", "deck_cuepos_9"),
    D(1, "deckCuePos10", "deck_cuepos_10"), D(1, "deckCuePos1Clear", "deck_clearcuepos_1"),
    D(1, "deckCuePos2Clear", "deck_clearcuepos_2"), D(1, "deckCuePos3Clear", "deck_clearcuepos_3"),
    D(1, "deckCuePos4Clear", "deck_clearcuepos_4"), D(1, "deckCuePos5Clear", "deck_clearcuepos_5"),
    D(1, "deckCuePos6Clear", "deck_clearcuepos_6"), D(1, "deckCuePos7Clear", "deck_clearcuepos_7"),
    D(1, "deckCuePos8Clear", "deck_clearcuepos_8"), D(1, "deckCuePos9Clear", "deck_clearcuepos_9"),
    D(1, "deckCuePos10Clear", "deck_clearcuepos_10"), D(1, "deckCuePosClear", "deck_cuepos_clear"),
    D(1, "deckFx1Prev", "deck_fx1_prev"), D(1, "deckFx1Next", "deck_fx1_next"),
    D(3, "deckFx1SetOn", "deck_fx1_toggle"), D(1, "deckFx1ToggleOn", "deck_fx1_toggle"),
    D(1, "deckFx2Prev", "deck_fx2_prev"), D(1, "deckFx2Next", "deck_fx2_next"),
    D(3, "deckFx2SetOn", "deck_fx2_toggle"), D(1, "deckFx2ToggleOn", "deck_fx2_toggle"),
    D(3, "setDeckMonitor", "deck_monitor"), D(3, "setDeckAnalogIn", "deck_analogin"),
};
// Adding or removing a row stops the build until this number is changed with it.
static_assert(std::size(kCalls) == 238);

// The count is what followed the name, without the name itself. For an unknown name it is logged
// as 0, whatever the script passed.
void logBadCall(char const* name, int count) { QVLOG("js function '%s' (%d params) unknown or bad params\n", name, count); }

}  // namespace

// The pointer carries no length and the table has no end marker, so a caller that walks it must
// stop at getCallDjFunctionsTotal().
TCallDjEntry const* getCallDjFunctions() { return kCalls; }
int getCallDjFunctionsTotal() { return static_cast<int>(std::size(kCalls)); }

// The checks run in the order name, number of arguments, deck. A misspelled name is therefore
// logged even when its deck is out of range, while a known per-deck call with enough arguments and
// a deck above 1 ends without a log line.
void executeCallDj(char const* name, int argumentCount, int const* integers, int integerCount) {
  if (name == nullptr) return;
  TCallDjEntry const* row = nullptr;
  for (TCallDjEntry const& r : kCalls) {
    if (std::strcmp(r.name, name) == 0) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) return logBadCall(name, 0);
  // Both sides count the name, hence the - 1 in the log. call("setDeckVolume", 0) has 2 arguments
  // against a minimum of 2 and is logged with 1 param; call("setDeckVolume", 0, 90) has 3 and
  // passes.
  if (argumentCount <= row->minimumArguments) return logBadCall(name, argumentCount - 1);
  // The test against integerCount keeps the read inside what the caller handed over, and it tells
  // an omitted value from a real 0: a passed 0 stays 0, an omitted one becomes the row's default.
  auto integer = [&](int i) { return i < integerCount ? integers[i] : row->defaultValue; };
  // Global rows keep deck -1, which scriptNodeId maps to the global copy of a control, and take
  // their values from index 0.
  int deck = -1;
  int first = 0;
  if (row->global == 0) {
    // Names are checked before the deck: a deck argument is always there here.
    deck = integerCount > 0 ? integers[0] : 0;
    // Dropped rather than clamped, so a call meant for deck 2 does not end up operating deck 1.
    if (deck > 1) return;
    // A negative deck means the first deck here. Passed on as -1 it would address the global
    // control instead of a deck's copy.
    if (deck < 0) deck = 0;
    // The deck used up index 0, so the values start at 1: the integers 1 and 64 give deck 1,
    // value1 64 and the row's default as value2.
    first = 1;
  }
  int const value1 = integer(first);
  int const value2 = integer(first + 1);
  if (row->function != nullptr) {
    row->function(value1, value2, deck);
  } else {
    // An omitted value arrives as -1 on these rows. With kind 1 that becomes a full click:
    // call("deckSync", 0) makes utilFunc_PressButton send a note-on and a note-off. With kind 3,
    // -1 counts as non-zero, so call("setDeckMonitor", 1) switches the control on.
    controllerCallFunctionCallback(row->kind, GetActionIndex(row->control), deck, value1, value2);
  }
}

// Translates the kind into the value and state that utilFunc_PressButton tells apart. There -1 and
// -2 are commands and not velocities, so the numbers in the cases below must stay in step with
// that function.
void controllerCallFunctionCallback(int kind, int action, int deck, int value1, int /*value2*/) {
  switch (kind) {
    case kControllerActionPress:
      // value1 goes through unchanged, commands included: -1 gives the same press and release as
      // kind 2, and -2 sets the switch off because the state passed is false.
      utilFunc_PressButton(action, deck, value1, false);
      break;
    case kControllerActionPressRelease:
      // value1 plays no part: the -1 alone asks for both halves of the click.
      utilFunc_PressButton(action, deck, -1, false);
      break;
    case kControllerActionSetSwitch:
      // With -2 the state carries the meaning, and any non-zero value1 is on, so 1 and 127 do the
      // same.
      utilFunc_PressButton(action, deck, -2, value1 != 0);
      break;
    case kControllerActionMove:
      // call("setCrossfader", 64) lands here with deck -1 and value1 64, about the middle of the
      // 0..127 scale.
      utilFunc_MoveSlider(action, deck, value1);
      break;
    // Kind 0 and unknown kinds do nothing, so a table row of kind 0 needs a function of its own to
    // have an effect.
    default:
      break;
  }
}
