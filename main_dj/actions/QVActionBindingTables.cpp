// The binding rows of the three start-up phases. A row names one control; a line of several
// controls with the same settings is one row each, in the order given.
#include "main_dj/actions/QVActionBindingTable.h"

#include <cstddef>
#include <iterator>

namespace QVBinding {
namespace {

// Holds the constant rows that say which handler names go into which slots of which controls, with
// the tags, ranges, positions, items and captions that go with them. Rows are grouped into arrays
// by phase and scope, table() wraps each array as a Table, and the exported phase lists at the end
// are what the walk goes through, so a row counts only through its array's place in one of those
// lists. The built-in effect rows and the phase 3 resets are computed from kInternalFx at compile
// time. Some controls have several rows that each add a part of the setup, so row order and table
// order both matter.
constexpr Range kGain{-120, 120};
// Shared by the volume sliders, the crossfaders and the cue mix sliders. The crossfader rows start
// at 63, which is 127 / 2 rounded down, and the volume rows with a starting position start at 127,
// the upper end. Range::isSet() accepts this range because max is not 0; a range of {0, 0} cannot
// be told from no range at all.
constexpr Range kVolume{0, 127};
// Used where a control works in 1000 steps: the effect knobs of phases 1 and 3 and the samplers'
// position slider. The effect knob rows give no position with it, so they set the scale without
// asking for a starting value; only the sampler position row also asks for 0.
constexpr Range kPermille{0, 1000};

// Phase 1, global, before the per-deck rows.
constexpr Row kPhase1GlobalFirst[] = {
    {.action = "reload_skin", .handlers = {{{2, "reloadSkin"}}}},
    {.action = "reload_midi", .handlers = {{{2, "reloadMidi"}}}},
    {.action = "enable_video", .handlers = {{{2, "enableVideoWindow"}}}},
    {.action = "enable_karaoke", .handlers = {{{2, "enableVideoWindow"}}}},
    {.action = "video_preview", .handlers = {{{2, "enableVideoWindow"}}}},
    {.action = "load_next_singer", .handlers = {{{2, "FLoadNextSinger"}}}},
    {.action = "show_video_overlays", .handlers = {{{2, "showVideoOverlaysDialog"}}}},
    {.action = "autodj", .handlers = {{{1, "FAutoMixSwitch"}, {3, "FAutoMixSwitch"}}}},
    {.action = "autodj_next", .handlers = {{{1, "FAutoMixNext"}}}},
};

// Phase 1, per deck, up to the built-in effects.
constexpr Row kPhase1DeckBeforeFx[] = {
    {.action = "deck_play_pause", .handlers = {{{1, "FDeck_PlayPause"}}}},
    {.action = "deck_setcue", .handlers = {{{1, "FDeck_SetCue"}}}},
    {.action = "deck_cue", .handlers = {{{1, "FDeck_CueClick"}, {2, "FDeck_CueUnClick"}}}},
    {.action = "deck_unload", .handlers = {{{2, "FDeck_Unload"}}}},
    {.action = "deck_rev", .handlers = {{{1, "FDeck_RevClick"}, {2, "FDeck_RevUnClick"}}}},
    {.action = "deck_fwd", .handlers = {{{1, "FDeck_FwdClick"}, {2, "FDeck_FwdUnClick"}}}},
    {.action = "deck_cue_play", .handlers = {{{1, "FDeck_CuePlay"}}}},
    {.action = "deck_loop_in_end", .handlers = {{{1, "FDeck_LoopInEnd"}}}},
    {.action = "deck_loop_out", .handlers = {{{1, "FDeck_LoopOut"}}}},
    {.action = "deck_loop_out_or_reloop", .handlers = {{{1, "FDeck_LoopOutOrReloop"}}}},
    {.action = "deck_loop_reloop", .handlers = {{{1, "FDeck_LoopReloop"}}}},
    {.action = "deck_loop_less", .handlers = {{{1, "FDeck_LoopLess"}}}},
    {.action = "deck_loop_more", .handlers = {{{1, "FDeck_LoopMore"}}}},
    {.action = "deck_loop_prev", .handlers = {{{1, "FDeck_LoopPrev"}}}},
    {.action = "deck_loop_next", .handlers = {{{1, "FDeck_LoopNext"}}}},
    {.action = "deck_load", .handlers = {{{2, "FDeck_LoadFromCursor"}}}},
    {.action = "deck_back_to_top", .handlers = {{{1, "FDeck_BackToTop"}}}},
    {.action = "deck_kill_low", .handlers = {{{1, "FDeck_KillLow"}, {3, "FDeck_KillLow"}}}, .switchMode = true},
    {.action = "deck_kill_mid", .handlers = {{{1, "FDeck_KillMid"}, {3, "FDeck_KillMid"}}}, .switchMode = true},
    {.action = "deck_kill_high", .handlers = {{{1, "FDeck_KillHigh"}, {3, "FDeck_KillHigh"}}}, .switchMode = true},
    {.action = "deck_bend_down", .handlers = {{{1, "FDeck_BendDown_Click"}, {2, "FDeck_BendDown_UnClick"}}}},
    {.action = "deck_bend_up", .handlers = {{{1, "FDeck_BendUp_Click"}, {2, "FDeck_BendUp_UnClick"}}}},
    {.action = "deck_search_left", .handlers = {{{1, "FDeck_SearchLeft_Click"}, {2, "FDeck_SearchLeft_UnClick"}}}},
    {.action = "deck_search_right",
     .handlers = {{{1, "FDeck_SearchRight_Click"}, {2, "FDeck_SearchRight_UnClick"}}}},
    {.action = "deck_scratch", .handlers = {{{1, "FDeck_JogWheel_Scratch_Mode"}}}},
    {.action = "deck_reverse", .handlers = {{{1, "FDeck_ReversePlay"}, {3, "FDeck_ReversePlay"}}}, .switchMode = true},
    {.action = "deck_brake", .handlers = {{{1, "FDeck_Brake"}, {3, "FDeck_Brake"}}}, .switchMode = true},
    {.action = "deck_progress", .handlers = {{{1, "OnProgressPress"}}}},
};

// Phase 1, per deck: the built-in effects' buttons, then their knobs.
constexpr int kFxRowCount = 4 * kInternalFxCount;
// Builds four rows per built-in effect, 40 in all: rows 0 to 9 are the buttons in kInternalFx
// order, rows 10 to 39 are the knobs in groups of three. It takes names and ids from kInternalFx,
// so an effect changed there changes its button and knobs here without further edits. Being
// constexpr, it can fill a constant table with no work at start-up.
constexpr std::array<Row, kFxRowCount> makeFxRows() {
  // Each entry begins with Row's own defaults. The loop then assigns whole rows, so a field left
  // out of an initialiser below ends at its default, for example kUnset for position, and the row
  // does not ask for that setting.
  std::array<Row, kFxRowCount> rows{};
  // One pass handles one effect and writes to two places: its button into the first block and its
  // three knobs into the second. For i = 2 (Flanger) the button goes to row 2 and the knobs to
  // rows 16, 17 and 18.
  for (int i = 0; i < kInternalFxCount; ++i) {
    // The rows copy only the pointers held in this entry. They stay valid for the whole run
    // because they point to string literals.
    InternalFx const& fx = kInternalFx[i];
    // The tag is the effect's id, not its place in the list: LP Cutoff at i = 0 gets tag 17, while
    // Beat Waw at i = 4 gets tag 0. Since 0 is a real tag here, "no tag" has to be a different
    // value, which is why kUnset is INT_MIN. Slots 1 and 3 hold the same handler, so a call
    // through either one ends in FDeck_FX and the tag tells it which effect is meant.
    rows[i] = {.action = fx.button,
               .handlers = {{{1, "FDeck_FX"}, {3, "FDeck_FX"}}},
               .tag = fx.effectId,
               .switchMode = true};
    // This list and the handler list below run in parallel, both indexed by k. Reordering one
    // without the other would, for example, connect a dry/wet knob to a parameter handler, and
    // nothing would fail to compile.
    char const* const knobs[3] = {fx.dryWet, fx.param1, fx.param2};
    // These are names looked up in the handler registry, not function pointers, so the compiler
    // does not notice a misspelt one.
    char const* const handlers[3] = {"FDeck_FX_DryWet", "FDeck_FX_Param1", "FDeck_FX_Param2"};
    // The number 3 is repeated in both array sizes, in this bound and in the index step below, and
    // kFxRowCount's factor 4 is one button plus these three knobs. A further knob per effect needs
    // all of them changed together.
    for (int k = 0; k < 3; ++k) {
      // The knob block starts after the ten buttons, and each effect takes three rows of it. For
      // Echo, i = 3, and its second parameter, k = 2, the index is 10 + 9 + 2 = 21, which gets
      // deck_fx_echo_param2, FDeck_FX_Param2 and tag 9. The highest index is 10 + 27 + 2 = 39, the
      // last of the 40 rows. The knobs carry the same tag as their effect's button, so handlers
      // can tell the effects apart by it.
      rows[kInternalFxCount + 3 * i + k] = {
          .action = knobs[k], .handlers = {{{1, handlers[k]}}}, .tag = fx.effectId, .range = kPermille};
    }
  }
  // By now the button block 0 to 9 and the knob block 10 to 39 are both filled with no gap, so no
  // row is left with its default null action.
  return rows;
}

// Phase 1, per deck, after the built-in effects.
constexpr Row kPhase1DeckAfterFx[] = {
    {.action = "fx_sel", .handlers = {{{2, "FDeck_SelectFXtab"}}}},
    {.action = "fx_add", .handlers = {{{2, "FDeck_AddFx"}}}},
    {.action = "deck_volume", .handlers = {{{1, "FFaderDeck"}}}, .range = kVolume, .position = 127},
    {.action = "deck_gain", .handlers = {{{1, "FGainDeck"}}}, .range = kGain, .position = 0,
     .order = Order::SettingsFirst},
#define LOOP_LENGTH(name, tagValue)                                                                                \
  {.action = name,                                                                                            \
   .handlers = {{{1, "FDeck_LoopHalfBeats"}, {3, "FDeck_LoopHalfBeats_RightPress"},                           \
                 {4, "FDeck_LoopHalfBeats_RightRelease"}}},                                                   \
   .tag = tagValue}
    LOOP_LENGTH("deck_loop_sixteenth", 4),
    LOOP_LENGTH("deck_loop_eighth", 8),
    LOOP_LENGTH("deck_loop_quarter", 16),
    LOOP_LENGTH("deck_loop_half", 32),
    LOOP_LENGTH("deck_loop_1", 64),
    LOOP_LENGTH("deck_loop_2", 128),
    LOOP_LENGTH("deck_loop_4", 256),
    LOOP_LENGTH("deck_loop_8", 512),
    LOOP_LENGTH("deck_loop_16", 1024),
    LOOP_LENGTH("deck_loop_32", 2048),
#undef LOOP_LENGTH
#define LOOP_SLOT(name, tagValue)                                                                                  \
  {.action = name,                                                                                            \
   .handlers = {{{1, "FDeck_LoopNo_Press"}, {2, "FDeck_LoopNo_Release"}, {3, "FDeck_LoopNo_RightPress"},      \
                 {4, "FDeck_LoopNo_RightRelease"}}},                                                          \
   .tag = tagValue}
    LOOP_SLOT("deck_loop1", 0),
    LOOP_SLOT("deck_loop2", 1),
    LOOP_SLOT("deck_loop3", 2),
    LOOP_SLOT("deck_loop4", 3),
    LOOP_SLOT("deck_loop5", 4),
#undef LOOP_SLOT
    {.action = "deck_loop1_clear", .handlers = {{{1, "FDeck_ClearLoopPoint_Click"}}}, .tag = 0},
    {.action = "deck_loop2_clear", .handlers = {{{1, "FDeck_ClearLoopPoint_Click"}}}, .tag = 1},
    {.action = "deck_loop3_clear", .handlers = {{{1, "FDeck_ClearLoopPoint_Click"}}}, .tag = 2},
    {.action = "deck_loop4_clear", .handlers = {{{1, "FDeck_ClearLoopPoint_Click"}}}, .tag = 3},
    {.action = "deck_loop5_clear", .handlers = {{{1, "FDeck_ClearLoopPoint_Click"}}}, .tag = 4},
    {.action = "deck_loop_mode", .handlers = {{{1, "FDeck_LoopMode_Click"}}}},
    {.action = "deck_skip_beat_prev", .handlers = {{{1, "FDeck_SkipBeat_Prev"}}}},
    {.action = "deck_skip_beat", .handlers = {{{1, "FDeck_SkipBeat_Next"}}}},
    {.action = "deck_skip_bar_prev", .handlers = {{{1, "FDeck_SkipBar_Prev"}}}},
    {.action = "deck_skip_bar", .handlers = {{{1, "FDeck_SkipBar_Next"}}}},
    {.action = "deck_key_lock", .handlers = {{{1, "FDeck_KeyLock"}, {3, "FDeck_KeyLock"}}}},
    {.action = "deck_analogin", .handlers = {{{1, "FDeck_AnalogIn"}, {3, "FDeck_AnalogIn"}}}},
    {.action = "deck_timecodein", .handlers = {{{1, "FDeck_TimecodeIn"}, {3, "FDeck_TimecodeIn"}}}},
    {.action = "deck_reset_pitch", .handlers = {{{1, "FDeck_ResetPitch"}}}},
    {.action = "deck_pitch", .handlers = {{{1, "FDeck_Pitch"}, {2, "FDeck_Pitch_Track"}}}, .range = {-1600, 1600}},
    {.action = "deck_pos", .handlers = {{{2, "FDeck_Pos"}}}, .noDoubleClick = true},
    {.action = "deck_pitch_key", .handlers = {{{1, "FDeck_PitchKey"}, {2, "FDeck_PitchKey_Track"}}},
     .range = {-48, 48}, .order = Order::SettingsFirst},
    {.action = "deck_key_up", .handlers = {{{1, "FDeck_PitchKey_StepAdjust"}}}, .tag = 1},
    {.action = "deck_key_down", .handlers = {{{1, "FDeck_PitchKey_StepAdjust"}}}, .tag = -1},
    {.action = "deck_eq_low", .handlers = {{{1, "FDeck_EqLow"}}}, .range = kGain},
    {.action = "deck_eq_mid", .handlers = {{{1, "FDeck_EqMid"}}}, .range = kGain},
    {.action = "deck_eq_high", .handlers = {{{1, "FDeck_EqHigh"}}}, .range = kGain},
    {.action = "deck_cutoff_filter", .handlers = {{{1, "FDeck_Cutoff"}}}, .range = {-64, 0}},
    {.action = "deck_sync", .handlers = {{{1, "FDeck_Sync"}}}},
    {.action = "deck_sync2", .handlers = {{{1, "FDeck_Sync"}}}},
    {.action = "deck_sync_to_a", .handlers = {{{1, "FDeck_SyncToA"}}}},
    {.action = "deck_sync_to_b", .handlers = {{{1, "FDeck_SyncToB"}}}},
    {.action = "deck_match", .handlers = {{{1, "FDeck_Match"}}}},
    {.action = "deck_monitor", .handlers = {{{1, "FDeck_Monitor"}}}},
    {.action = "deck_edit_bpm", .handlers = {{{2, "FEditSongBPM"}, {4, "FEditSongBPM"}}}},
    {.action = "deck_bpm", .handlers = {{{2, "FEditSongBPM"}, {4, "FEditSongBPM"}}}},
    {.action = "deck_edit_bpm_value", .handlers = {{{2, "FEditSongBPM"}, {4, "FEditSongBPM"}}}},
    {.action = "deck_pitch_tempo", .handlers = {{{1, "FDeck_ResetPitch"}, {3, "FDeck_ResetPitch"}}}, .tag = 0},
    {.action = "deck_elapsed", .handlers = {{{1, "FToggleTimeMode"}, {3, "FToggleTimeMode"}}}},
    {.action = "deck_remained", .handlers = {{{1, "FToggleTimeMode"}, {3, "FToggleTimeMode"}}}},
    {.action = "deck_songname", .dropHandler = "FDeck_DropItem"},
    {.action = "deck_artistname", .dropHandler = "FDeck_DropItem"},
    {.action = "deck_titlename", .dropHandler = "FDeck_DropItem"},
    {.action = "sd_deck",
     .handlers = {{{6, "FDeck_Scratch_Begin"}, {2, "FDeck_Scratch_End"}, {5, "FDeck_Scratch_Move"},
                   {7, "FDeck_MIDI_Scratch"}}},
     .dropHandler = "FDeck_DropItem", .tag = 0, .zoom = 8},
    {.action = "sd_deck_alt",
     .handlers = {{{6, "FDeck_Scratch_Begin"}, {2, "FDeck_Scratch_End"}, {5, "FDeck_Scratch_Move"}}},
     .dropHandler = "FDeck_DropItem", .tag = 1, .zoom = 4},
    {.action = "deck_wheel",
     .handlers = {{{1, "FDeck_Scratch_Begin_Wheel"}, {2, "FDeck_Scratch_End_Wheel"}, {3, "FDeck_Scratch_Move_Wheel"}}},
     .dropHandler = "FDeck_DropItem"},
    {.action = "deck_songname", .scrolls = true, .captionTextId = 155},
    {.action = "deck_artistname", .caption = ""},
    {.action = "deck_titlename", .captionTextId = 155},
    {.action = "deck_pos", .dropHandler = "FDeck_DropItem"},
    {.action = "deck_video", .dropHandler = "FDeck_DropItem"},
    {.action = "deck_playlive", .dropHandler = "FDeck_DropItem"},
};

// Initialising a constexpr variable makes the compiler run makeFxRows(), so an index outside the
// array would be a compile error, not a stray write at start-up. The array has to be a
// namespace-scope object because its Table keeps only a pointer to the rows. Its place in this
// source does not matter: kPhase1Tables decides that it is walked between the two hand-written
// deck tables.
constexpr std::array<Row, kFxRowCount> kPhase1DeckFx = makeFxRows();

// Phase 1, global, after the per-deck rows.
constexpr Row kPhase1GlobalRest[] = {
    {.action = "mic_gain", .handlers = {{{1, "FGainMic"}}}, .range = kGain, .position = 0},
    {.action = "master_balance", .handlers = {{{1, "FMasterBalance"}}}, .range = {-64, 64}, .position = 0},
    {.action = "master_volume", .handlers = {{{1, "FVolumeMaster"}}}, .range = kVolume, .position = 127},
    {.action = "monitor_volume", .handlers = {{{1, "FVolumeMonitor"}}}, .range = kVolume, .position = 127},
    {.action = "microphone_volume", .handlers = {{{1, "FVolumeMicrophone"}}}, .range = kVolume, .position = 127},
    {.action = "master_gain", .handlers = {{{1, "FGainMaster"}}}, .range = kGain, .position = 0},
    {.action = "monitor_gain", .handlers = {{{2, "FGainMonitor"}}}, .tag = 0, .range = {-40, 0}, .position = 0},
    {.action = "monitor_gain2", .handlers = {{{2, "FGainMonitor"}}}, .tag = 1, .range = {-40, 0}, .position = 0},
    {.action = "cf_curve", .handlers = {{{2, "FCFCurve"}}}, .range = {0, 100}, .position = 50},
    {.action = "cfcurve", .handlers = {{{1, "FCFCurveNode"}}}},
    {.action = "crossfader", .handlers = {{{1, "FCrossFader"}, {2, "FCrossFaderTrack"}}}, .range = kVolume,
     .position = 63, .resetOnDoubleClick = 63},
    {.action = "cf_audio", .handlers = {{{2, "FCFAudioTrack"}}}, .range = kVolume, .position = 63,
     .resetOnDoubleClick = 63},
    {.action = "cf_video", .handlers = {{{2, "FCFVideoTrack"}}}, .range = kVolume, .position = 63,
     .resetOnDoubleClick = 63},
    {.action = "cf_video_alt", .handlers = {{{2, "FCFVideoTrack"}}}, .range = kVolume, .position = 63,
     .resetOnDoubleClick = 63},
    {.action = "cue_pfl_mix", .handlers = {{{1, "FCuePflMixFader"}}}, .range = kVolume},
    {.action = "cue_pgm_mix", .handlers = {{{1, "FCuePgmMixFader"}}}, .range = kVolume},
    {.action = "phones_split", .handlers = {{{1, "FPhonesSplitClick"}, {3, "FPhonesSplitClick"}}}, .switchMode = true},
    {.action = "talkover", .handlers = {{{1, "FTalkOver"}, {3, "FTalkOver"}}}, .switchMode = true},
    {.action = "onair", .handlers = {{{1, "FOnAir"}, {3, "FOnAir"}}}, .switchMode = true},
    {.action = "mic_kill_low", .handlers = {{{1, "FMic_KillLow"}, {3, "FMic_KillLow"}}}, .switchMode = true},
    {.action = "mic_kill_mid", .handlers = {{{1, "FMic_KillMid"}, {3, "FMic_KillMid"}}}, .switchMode = true},
    {.action = "mic_kill_high", .handlers = {{{1, "FMic_KillHigh"}, {3, "FMic_KillHigh"}}}, .switchMode = true},
    {.action = "playlist_sel", .handlers = {{{2, "FSelectPlaylistTab"}}}},
    {.action = "fx_mic_sel", .handlers = {{{2, "FMic_SelectFXtab"}}}},
    {.action = "fx_master_sel", .handlers = {{{2, "FMaster_SelectFXtab"}}}},
    {.action = "fx_mic_add", .handlers = {{{2, "FMic_AddFx"}}}},
    {.action = "fx_master_add", .handlers = {{{2, "FMaster_AddFx"}}}},
    {.action = "fx_samples_sel", .handlers = {{{2, "FSamples_SelectTab"}}}},
    {.action = "mic_eq_low", .handlers = {{{1, "FMic_EqLow"}}}, .range = kGain},
    {.action = "mic_eq_mid", .handlers = {{{1, "FMic_EqMid"}}}, .range = kGain},
    {.action = "mic_eq_high", .handlers = {{{1, "FMic_EqHigh"}}}, .range = kGain},
    {.action = "minimize", .handlers = {{{2, "FMinimizeApp"}}}},
    {.action = "minimize2", .handlers = {{{2, "FMinimizeApp"}}}},
    {.action = "maximize", .handlers = {{{2, "FMaximizeApp"}}}},
    {.action = "maximize2", .handlers = {{{2, "FMaximizeApp"}}}},
    {.action = "close", .handlers = {{{2, "FCloseApp"}}}},
    {.action = "close2", .handlers = {{{2, "FCloseApp"}}}},
    {.action = "about", .handlers = {{{2, "FAboutApp"}}}},
    {.action = "about2", .handlers = {{{2, "FAboutApp"}}}},
    {.action = "random", .handlers = {{{1, "FRandom"}}}},
    {.action = "shuffle", .handlers = {{{2, "FShuffle"}}}},
    {.action = "recording", .handlers = {{{2, "FRecordingChooseType"}, {4, "FRecordingChooseType"}}}},
    {.action = "limiter", .handlers = {{{2, "FAudioMasterLimiter"}, {4, "FAudioMasterLimiter"}}}},
    {.action = "cfg", .handlers = {{{2, "FCfgApp"}, {4, "FCfgApp"}}}},
    {.action = "cfg2", .handlers = {{{2, "FCfgApp"}, {4, "FCfgApp"}}}},
    {.action = "learn", .handlers = {{{2, "FLearnKeysMidi"}, {4, "FLearnKeysMidi"}}}, .noLearn = true},
    {.action = "list_sort", .handlers = {{{2, "FSortList"}}}},
    {.action = "list_import", .handlers = {{{2, "FImportList"}}}},
    {.action = "list_export", .handlers = {{{2, "FExportList"}}}},
    {.action = "list_new", .handlers = {{{2, "FNewList"}}}},
    {.action = "list_delete", .handlers = {{{2, "FDeleteList"}}}},
    {.action = "add", .handlers = {{{2, "FAddDialog"}}}},
    {.action = "add_dir", .handlers = {{{2, "FAddDir"}}}},
    {.action = "remove", .handlers = {{{1, "FRemoveLine"}}}},
    {.action = "clear", .handlers = {{{2, "FClearList"}}}},
    {.action = "drag_top", .handlers = {{{1, "FDragLineTop"}}}},
    {.action = "drag_bottom", .handlers = {{{1, "FDragLineBottom"}}}},
    {.action = "drag_up", .handlers = {{{1, "FDragLineUp"}}}},
    {.action = "drag_down", .handlers = {{{1, "FDragLineDown"}}}},
    {.action = "ss_preview", .handlers = {{{1, "FPreview"}, {3, "FPreview"}}}},
    {.action = "preview", .handlers = {{{2, "FPreview_Pos"}}}},
    {.action = "et_search", .handlers = {{{1, "OnFunctionEditText_Search"}, {2, "OnCharEditText_Search"}}},
     .order = Order::SettingsFirst, .captionTextId = 85},
    {.action = "search_stop", .handlers = {{{1, "FSearchStop"}}}},
};

// Phase 2: the list views.
constexpr Row kPhase2Lists[] = {
    {.action = "playlist", .handlers = {{{11, "showReorderColumnsDialog"}}}},
    {.action = "sidelist", .handlers = {{{11, "showReorderColumnsDialog"}}}},
    {.action = "playlist", .menuHandler = "OnMenuCommand_Playlist_or_Sidelist"},
    {.action = "sidelist", .menuHandler = "OnMenuCommand_Playlist_or_Sidelist"},
    {.action = "browser", .menuHandler = "OnMenuCommand_Browser"},
    {.action = "playlist", .handlers = {{{6, "OnDoubleClickPlaylist"}}}},
    {.action = "sidelist", .handlers = {{{6, "OnDoubleClickSidelist"}}}},
    {.action = "playlist", .handlers = {{{12, "OnCharPlaylist"}}}},
    {.action = "sidelist", .handlers = {{{12, "OnCharSidelist"}}}},
    {.action = "browser", .handlers = {{{12, "OnCharBrowser"}}}},
    {.action = "playlist", .handlers = {{{7, "OnKBFocusPlaylistOrSideList"}}}},
    {.action = "sidelist", .handlers = {{{7, "OnKBFocusPlaylistOrSideList"}}}},
    {.action = "browser", .handlers = {{{11, "Browser_OnListChanged"}}}},
};

// Expands to one row for a cue point, with press, release and right-press handlers in slots 1 to
// 3; the unused entries keep slot 0, which ends the list. The tag is the cue's number counted from
// 0, so deck_cuepos_1 has tag 0 and deck_cuepos_10 has tag 9. The in and out cues continue the
// count with 10 and 11, which lets the same three handlers serve all twelve cues.
#define CUE_POINT(name, tagValue)                                                                                   \
  {.action = name,                                                                                             \
   .handlers = {{{1, "FDeck_CuePoint_Click"}, {2, "FDeck_CuePoint_UnClick"}, {3, "FDeck_CuePoint_RightClick"}}}, \
   .tag = tagValue}
// The tag must equal the one CUE_POINT gives to the same cue, or the button would name another cue
// to its handler. For example, deck_clearcuepos_3 and deck_cuepos_3 both have tag 2, and
// deck_clearcuein and deck_cue_in both have tag 10.
#define CLEAR_CUE(name, tagValue) {.action = name, .handlers = {{{1, "FDeck_ClearCuePoint_Click"}}}, .tag = tagValue}
// Gives a label its starting text and nothing else: no handler, tag or range. A caption counts as
// given when the pointer is not null, so "-" here and the empty caption of deck_artistname are
// both different from a row that leaves its caption alone.
#define DASH_LABEL(name) {.action = name, .caption = "-"}

// Phase 3, per deck, up to the built-in effect buttons being switched off.
constexpr Row kPhase3Deck[] = {
    {.action = "deck_playlive", .handlers = {{{1, "FDeck_PlayLive"}}}},
    CUE_POINT("deck_cuepos_1", 0),
    CUE_POINT("deck_cuepos_2", 1),
    CUE_POINT("deck_cuepos_3", 2),
    CUE_POINT("deck_cuepos_4", 3),
    CUE_POINT("deck_cuepos_5", 4),
    CUE_POINT("deck_cuepos_6", 5),
    CUE_POINT("deck_cuepos_7", 6),
    CUE_POINT("deck_cuepos_8", 7),
    CUE_POINT("deck_cuepos_9", 8),
    CUE_POINT("deck_cuepos_10", 9),
    CUE_POINT("deck_cue_in", 10),
    CUE_POINT("deck_cue_out", 11),
    CLEAR_CUE("deck_clearcuepos_1", 0),
    CLEAR_CUE("deck_clearcuepos_2", 1),
    CLEAR_CUE("deck_clearcuepos_3", 2),
    CLEAR_CUE("deck_clearcuepos_4", 3),
    CLEAR_CUE("deck_clearcuepos_5", 4),
    CLEAR_CUE("deck_clearcuepos_6", 5),
    CLEAR_CUE("deck_clearcuepos_7", 6),
    CLEAR_CUE("deck_clearcuepos_8", 7),
    CLEAR_CUE("deck_clearcuepos_9", 8),
    CLEAR_CUE("deck_clearcuepos_10", 9),
    CLEAR_CUE("deck_clearcuein", 10),
    CLEAR_CUE("deck_clearcueout", 11),
    {.action = "deck_cuepos_clear", .handlers = {{{1, "FDeck_CuePointClear"}}}},
    {.action = "deck_sd_zoom_less", .handlers = {{{1, "FDeck_SoundDisplayZoomLess"}}}},
    {.action = "deck_sd_zoom_more", .handlers = {{{1, "FDeck_SoundDisplayZoomMore"}}}},
    DASH_LABEL("deck_cue1_label"),
    DASH_LABEL("deck_cue2_label"),
    DASH_LABEL("deck_cue3_label"),
    DASH_LABEL("deck_cue4_label"),
    DASH_LABEL("deck_cue5_label"),
    DASH_LABEL("deck_cue6_label"),
    DASH_LABEL("deck_cue7_label"),
    DASH_LABEL("deck_cue8_label"),
    DASH_LABEL("deck_cue9_label"),
    DASH_LABEL("deck_cue10_label"),
    DASH_LABEL("deck_cue_in_label"),
    DASH_LABEL("deck_cue_out_label"),
    DASH_LABEL("deck_loop1_label"),
    DASH_LABEL("deck_loop2_label"),
    DASH_LABEL("deck_loop3_label"),
    DASH_LABEL("deck_loop4_label"),
    DASH_LABEL("deck_loop5_label"),
    {.action = "deck_timecode_relative", .handlers = {{{1, "FDeck_TimecodeRelative"}}}},
    {.action = "dropdown_send_loop_to", .handlers = {{{2, "FSendLoopToOnChange"}}}, .position = 0,
     .order = Order::SettingsFirst, .items = Items::SendLoopTo},
    {.action = "dropdown_send_loop_to2", .handlers = {{{2, "FSendLoopToOnChange"}}}, .position = 0,
     .order = Order::SettingsFirst, .items = Items::SendLoopTo},
    {.action = "dropdown_video_fx", .handlers = {{{2, "FVideoFXOnChange"}}}, .position = 0,
     .order = Order::SettingsFirst, .items = Items::VideoEffects},
    {.action = "sd_deck", .attachDeck = true},
    {.action = "sd_deck_alt", .attachDeck = true},
    {.action = "deck_padfx",
     .handlers = {{{1, "FAudioPadFX_OnMove"}, {2, "FAudioPadFX_OnMove"}, {3, "FAudioPadFX_OnMove"}}},
     .dropHandler = "FDeck_DropItem"},
    {.action = "deck_padfx_choose_px", .items = Items::InternalFx},
    {.action = "deck_padfx_choose_py", .items = Items::InternalFx},
    {.action = "deck_fx1_choose_fx", .items = Items::InternalFx},
    {.action = "deck_fx2_choose_fx", .items = Items::InternalFx},
    {.action = "deck_padfx_choose_fx", .position = 0, .items = Items::InternalFxChooser},
    {.action = "deck_padfx_choose_px", .handlers = {{{2, "FAudioPadFX_OnChange"}}}, .tag = 0, .position = 2,
     .order = Order::SettingsFirst},
    {.action = "deck_padfx_choose_py", .handlers = {{{2, "FAudioPadFX_OnChange"}}}, .tag = 1, .position = 0,
     .order = Order::SettingsFirst},
    {.action = "deck_audio_fx_x_prev", .handlers = {{{1, "OnButtonPress_DeckFXPrevX"}}}},
    {.action = "deck_audio_fx_x_next", .handlers = {{{1, "OnButtonPress_DeckFXNextX"}}}},
    {.action = "deck_audio_fx_y_prev", .handlers = {{{1, "OnButtonPress_DeckFXPrevY"}}}},
    {.action = "deck_audio_fx_y_next", .handlers = {{{1, "OnButtonPress_DeckFXNextY"}}}},
    {.action = "deck_fx1_prev", .handlers = {{{1, "OnButtonPress_DeckFX_Prev"}}}, .tag = 0},
    {.action = "deck_fx2_prev", .handlers = {{{1, "OnButtonPress_DeckFX_Prev"}}}, .tag = 1},
    {.action = "deck_fx1_next", .handlers = {{{1, "OnButtonPress_DeckFX_Next"}}}, .tag = 0},
    {.action = "deck_fx2_next", .handlers = {{{1, "OnButtonPress_DeckFX_Next"}}}, .tag = 1},
    {.action = "deck_fx1_toggle", .handlers = {{{1, "OnButtonPress_DeckFX_Toggle"}}}, .tag = 0},
    {.action = "deck_fx2_toggle", .handlers = {{{1, "OnButtonPress_DeckFX_Toggle"}}}, .tag = 1},
    {.action = "deck_fx1_drywet", .handlers = {{{2, "OnSliderTrack_DeckFX_DryWet"}}}, .tag = 0, .range = kPermille},
    {.action = "deck_fx2_drywet", .handlers = {{{2, "OnSliderTrack_DeckFX_DryWet"}}}, .tag = 1, .range = kPermille},
    {.action = "deck_fx1_param1", .handlers = {{{2, "OnSliderTrack_DeckFX_Param1"}}}, .tag = 0, .range = kPermille},
    {.action = "deck_fx2_param1", .handlers = {{{2, "OnSliderTrack_DeckFX_Param1"}}}, .tag = 1, .range = kPermille},
    {.action = "deck_fx1_param2", .handlers = {{{2, "OnSliderTrack_DeckFX_Param2"}}}, .tag = 0, .range = kPermille},
    {.action = "deck_fx2_param2", .handlers = {{{2, "OnSliderTrack_DeckFX_Param2"}}}, .tag = 1, .range = kPermille},
    {.action = "deck_fx1_choose_fx", .handlers = {{{2, "FAudioFX_OnChange"}}}, .tag = 0, .position = 2,
     .notifyPosition = true},
    {.action = "deck_fx2_choose_fx", .handlers = {{{2, "FAudioFX_OnChange"}}}, .tag = 1, .position = 3,
     .notifyPosition = true},
};

#undef CUE_POINT
#undef CLEAR_CUE
#undef DASH_LABEL

// Phase 3, per deck: the built-in effects off (their handler runs with 0), the equaliser,
// gain and filter knobs to 0.
constexpr std::array<Row, kInternalFxCount + 5> makePhase3DeckReset() {
  // Has one row per built-in effect plus five knob rows, 15 in all, with the effects in rows 0 to
  // 9 and the knobs in rows 10 to 14.
  std::array<Row, kInternalFxCount + 5> rows{};
  for (int i = 0; i < kInternalFxCount; ++i) {
    // The row names no handler or tag because the phase 1 row for the same button, made by
    // makeFxRows(), already supplied them. That is also why this belongs to a later phase: the
    // notification needs FDeck_FX to be in its slot to have any effect.
    rows[i] = {.action = kInternalFx[i].button, .switchState = SwitchState::OffNotify};
  }
  // Each of these knobs got its handler and range in phase 1, and 0 lies within every one of those
  // ranges. For the equaliser and gain knobs, -120 to 120, it is the middle; for
  // deck_cutoff_filter, -64 to 0, it is the upper end. In phase 1 deck_gain took its position
  // before its handler was stored, and the equaliser and filter rows asked for no position, so
  // this is the first time the tables set these knobs with their handlers in place.
  char const* const knobs[5] = {"deck_eq_low", "deck_eq_mid", "deck_eq_high", "deck_gain", "deck_cutoff_filter"};
  // The knobs follow the ten effects: k = 3, deck_gain, lands in row 13. The 5 in the result type,
  // in the name list and in this bound must stay equal. A name dropped without lowering them would
  // leave a null action in the last knob row.
  for (int k = 0; k < 5; ++k) rows[kInternalFxCount + k] = {.action = knobs[k], .position = 0};
  // Rows 0 to 14 are all filled at this point, so each one names a control.
  return rows;
}
// The type, and with it the row count of 15, comes from the function's return type, so a further
// effect in kInternalFx with its count raised lengthens this table by itself. Like the other row
// arrays it must live as long as the Table that points into it.
constexpr auto kPhase3DeckReset = makePhase3DeckReset();

// Phase 3, global, before the samplers.
constexpr Row kPhase3Global[] = {
    {.action = "dropdown_video_transition", .handlers = {{{2, "FVideoTransitionOnChange"}}}, .position = 0,
     .order = Order::SettingsFirst, .items = Items::VideoTransitions},
    {.action = "list_tag_edit", .handlers = {{{2, "FEditFileInfo"}}}},
    {.action = "show_info_window", .handlers = {{{2, "FShowInfoWindow"}}}},
    {.action = "lock_crossfaders", .handlers = {{{1, "FLockCrossfaders"}}},
     .switchState = SwitchState::CrossfadersLocked},
    {.action = "lock_crossfaders_alt", .handlers = {{{1, "FLockCrossfaders"}}},
     .switchState = SwitchState::CrossfadersLocked},
    {.action = "show_hints", .handlers = {{{1, "FShowHints"}}}, .switchState = SwitchState::ShowHintsPreference},
    {.action = "autodj_to_left", .handlers = {{{1, "FAutoDjToLeft"}}}},
    {.action = "autodj_to_right", .handlers = {{{1, "FAutoDjToRight"}}}},
    {.action = "list_color_clear", .handlers = {{{1, "FSetHighlightColor"}}}, .tag = -1},
    {.action = "list_color_1", .handlers = {{{1, "FSetHighlightColor"}}}, .tag = 0},
    {.action = "list_color_2", .handlers = {{{1, "FSetHighlightColor"}}}, .tag = 1},
    {.action = "list_color_3", .handlers = {{{1, "FSetHighlightColor"}}}, .tag = 2},
    {.action = "list_color_4", .handlers = {{{1, "FSetHighlightColor"}}}, .tag = 3},
    {.action = "list_color_5", .handlers = {{{1, "FSetHighlightColor"}}}, .tag = 4},
    {.action = "list_color_6", .handlers = {{{1, "FSetHighlightColor"}}}, .tag = 5},
    {.action = "list_color_7", .handlers = {{{1, "FSetHighlightColor"}}}, .tag = 6},
    {.action = "list_filter_all", .handlers = {{{1, "FSetFiltering"}}}, .tag = -1},
    {.action = "list_filter_audio", .handlers = {{{1, "FSetFiltering"}}}, .tag = 0},
    {.action = "list_filter_video", .handlers = {{{1, "FSetFiltering"}}}, .tag = 1},
    {.action = "list_filter_karaoke", .handlers = {{{1, "FSetFiltering"}}}, .tag = 2},
    {.action = "sampler_master_volume", .handlers = {{{1, "OnSliderChange_SamplerMasterVolume"}}}, .range = kVolume,
     .position = 127, .order = Order::SettingsFirst},
};

// Phase 3, the samplers: sampler 1's controls; the walk binds sampler i at action + i, tag i.
constexpr Row kPhase3Sampler[] = {
    {.action = "sampler1_play",
     .handlers = {{{1, "OnButtonPress_SamplerPlayNew"}, {2, "OnButtonRelease_SamplerPlayNew"},
                   {3, "OnButtonRightPress_SamplerPlayNew"}, {4, "OnButtonRightRelease_SamplerPlayNew"}}}},
    {.action = "sampler1_instant", .handlers = {{{1, "OnButtonPress_SamplerPlay"}, {2, "OnButtonPress_SamplerStop"}}}},
    {.action = "sampler1_stop", .handlers = {{{1, "OnButtonPress_SamplerStop"}}}},
    {.action = "sampler1_loop", .handlers = {{{1, "OnButtonPress_SamplerLoop"}}}},
    {.action = "sampler1_load", .handlers = {{{2, "OnButtonPress_SamplerLoad"}}}},
    {.action = "sampler1_rec", .handlers = {{{2, "OnButtonRelease_SamplerRec"}}}},
    {.action = "sampler1_sync", .handlers = {{{2, "OnButtonPress_SamplerSync"}}}},
    {.action = "sampler1_monitor", .handlers = {{{1, "OnButtonPress_SamplerMonitor"}}},
     .switchState = SwitchState::OffNotify},
    {.action = "sampler1_pos",
     .handlers = {{{4, "OnButtonPress_SamplerPlayNew"}, {5, "OnButtonRelease_SamplerPlayNew"},
                   {6, "OnButtonRightPress_SamplerPlayNew"}, {7, "OnButtonRightRelease_SamplerPlayNew"},
                   {8, "OnButtonPress_SamplerLoad"}, {2, "OnSliderTrack_SamplerPos"}}},
     .range = kPermille, .position = 0, .emulateButton = true},
    {.action = "sampler1_vol", .handlers = {{{1, "OnSliderChange_SamplerVolume"}}}, .range = kVolume, .position = 127},
    {.action = "sampler1_pitch", .handlers = {{{1, "OnSliderChange_SamplerPitch"}}}, .range = {-5000, 5000},
     .position = 0},
    {.action = "sampler1_filter", .handlers = {{{1, "OnSliderChange_SamplerFilter"}}}, .range = {-63, 63},
     .position = 0},
    {.action = "sampler1_name", .handlers = {{{2, "OnButtonPress_SamplerLoad"}}}, .caption = "press to load"},
    {.action = "sampler1_bpm_val", .handlers = {{{2, "OnButtonPress_SamplerBpmValue"}}}, .caption = "---"},
    {.action = "sampler1_vol_val", .caption = "100"},
    {.action = "sampler1_pitch_val", .caption = "0 %"},
    {.action = "dropdown_sampler1", .handlers = {{{2, "OnDropdownChange_Sampler"}}}, .position = 0,
     .order = Order::SettingsFirst, .items = Items::SamplerBank},
    {.action = "dropdown_sampler1_beats", .handlers = {{{2, "OnDropdownChange_SamplerBeats"}}}, .position = 0,
     .order = Order::SettingsFirst, .items = Items::SamplerBeats},
};

// Wraps a plain row array as a Table. Taking the array by reference lets the compiler work out N,
// so the count cannot drift from the rows: kPhase1GlobalFirst has nine rows and gives a count of
// 9. A bare pointer is not accepted, since its length would be unknown.
template <std::size_t N>
constexpr Table table(Row const (&rows)[N], Scope scope) {
  // The array turns into a pointer to its first row. No rows are copied, so the array must outlive
  // the Table; the ones passed here are namespace-scope constants and exist for the whole run.
  return {rows, static_cast<int>(N), scope};
}
// A std::array does not match the overload above, so the computed tables, kPhase1DeckFx and
// kPhase3DeckReset, need this one. The caller writes table(...) the same way for both kinds.
template <std::size_t N>
constexpr Table table(std::array<Row, N> const& rows, Scope scope) {
  // Here too the Table only points into the array, so passing a temporary std::array would leave
  // it pointing at rows that no longer exist.
  return {rows.data(), static_cast<int>(N), scope};
}

}  // namespace



// The order of the entries is the order of binding: a few global controls, then the deck controls
// before, of and after the built-in effects, then the remaining global controls. The header's
// extern declarations give these const arrays external linkage; without them the definitions would
// be private to this source and the walk could not link to them. All initialisers are constant
// expressions, so the lists are ready before any run-time initialisation begins.
Table const kPhase1Tables[] = {
    table(kPhase1GlobalFirst, Scope::Global),     table(kPhase1DeckBeforeFx, Scope::PerDeck),
    table(kPhase1DeckFx, Scope::PerDeck),         table(kPhase1DeckAfterFx, Scope::PerDeck),
    table(kPhase1GlobalRest, Scope::Global),
};
// The header declares the array without a bound, so other sources cannot take its size and need
// this number. Counting it from the definition, 5 here, keeps it right when a table is added or
// removed.
int const kPhase1TableCount = static_cast<int>(std::size(kPhase1Tables));

// The lists appear in several rows, and each row adds a piece without replacing an earlier one:
// playlist gets slots 11, 6, 12 and 7 and its menu handler from five separate rows. A slot number
// does not mean the same on every list: slot 11 holds the column dialog on playlist and sidelist,
// but the list-changed handler on browser.
Table const kPhase2Tables[] = {table(kPhase2Lists, Scope::Global)};
// This is 1, yet the phase keeps the array-and-count form, so all three phases have the same shape
// for the walk.
int const kPhase2TableCount = static_cast<int>(std::size(kPhase2Tables));

// The deck table comes before the resets, so the effect choosers notify their handlers first and
// the built-in effects are switched off afterwards. Within the deck table, the rows that fill the
// choosers must stay ahead of those that select from them: deck_fx1_choose_fx selects position 2,
// Flanger counted from 0, and deck_fx2_choose_fx selects 3, Echo. The sampler rows leave the tag
// unset because their scope supplies it: for i = 4 the row of sampler1_play binds the action four
// places further on with tag 4, so each family's eight actions must have consecutive indices.
Table const kPhase3Tables[] = {
    table(kPhase3Deck, Scope::PerDeck),
    table(kPhase3DeckReset, Scope::PerDeck),
    table(kPhase3Global, Scope::Global),
    table(kPhase3Sampler, Scope::Sampler),
};
// Evaluates to 4, counting tables and not rows or bindings: a PerDeck table is applied for two
// decks and the Sampler table for eight samplers, yet each counts once.
int const kPhase3TableCount = static_cast<int>(std::size(kPhase3Tables));

}  // namespace QVBinding
