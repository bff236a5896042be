#include "main_dj/actions/QVActionHandlerRegistry.h"

#include <cstring>

namespace {

// An entry's function is filled in when its action is built; an empty one binds nothing.
TQVActionHandlerEntry const kEntries[] = {
  {"Browser_OnListChanged", QVHandlerForm::Action, {}},
  {"FAboutApp", QVHandlerForm::Action, {}},
  {"FAddDialog", QVHandlerForm::Action, {}},
  {"FAddDir", QVHandlerForm::Action, {}},
  {"FAnalyzeAllSongsFromList", QVHandlerForm::Action, {}},
  {"FAnalyzeSongFromCursor", QVHandlerForm::Action, {}},
  {"FAudioFX_OnChange", QVHandlerForm::Action, {}},
  {"FAudioMasterLimiter", QVHandlerForm::Action, {}},
  {"FAudioPadFX_OnChange", QVHandlerForm::Action, {}},
  {"FAudioPadFX_OnMove", QVHandlerForm::Move, {}},
  {"FAutoDjToLeft", QVHandlerForm::Action, {}},
  {"FAutoDjToRight", QVHandlerForm::Action, {}},
  {"FAutoMixNext", QVHandlerForm::Action, {}},
  {"FAutoMixSwitch", QVHandlerForm::Action, {}},
  {"FCFAudioTrack", QVHandlerForm::Action, {}},
  {"FCFCurve", QVHandlerForm::Action, {}},
  {"FCFCurveNode", QVHandlerForm::Action, {}},
  {"FCFVideoTrack", QVHandlerForm::Action, {}},
  {"FCfgApp", QVHandlerForm::Action, {}},
  {"FClearList", QVHandlerForm::Action, {}},
  {"FCloseApp", QVHandlerForm::Action, {}},
  {"FCrossFader", QVHandlerForm::Action, {}},
  {"FCrossFaderTrack", QVHandlerForm::Action, {}},
  {"FCuePflMixFader", QVHandlerForm::Action, {}},
  {"FCuePgmMixFader", QVHandlerForm::Action, {}},
  {"FDeck_AddFx", QVHandlerForm::Action, {}},
  {"FDeck_AnalogIn", QVHandlerForm::Action, {}},
  {"FDeck_BackToTop", QVHandlerForm::Action, {}},
  {"FDeck_BendDown_Click", QVHandlerForm::Action, {}},
  {"FDeck_BendDown_UnClick", QVHandlerForm::Action, {}},
  {"FDeck_BendUp_Click", QVHandlerForm::Action, {}},
  {"FDeck_BendUp_UnClick", QVHandlerForm::Action, {}},
  {"FDeck_Brake", QVHandlerForm::Action, {}},
  {"FDeck_ClearCuePoint_Click", QVHandlerForm::Action, {}},
  {"FDeck_ClearLoopPoint_Click", QVHandlerForm::Action, {}},
  {"FDeck_CueClick", QVHandlerForm::Action, {}},
  {"FDeck_CuePlay", QVHandlerForm::Action, {}},
  {"FDeck_CuePointClear", QVHandlerForm::Action, {}},
  {"FDeck_CuePoint_Click", QVHandlerForm::Action, {}},
  {"FDeck_CuePoint_RightClick", QVHandlerForm::Action, {}},
  {"FDeck_CuePoint_UnClick", QVHandlerForm::Action, {}},
  {"FDeck_CueUnClick", QVHandlerForm::Action, {}},
  {"FDeck_Cutoff", QVHandlerForm::Action, {}},
  {"FDeck_DropItem", QVHandlerForm::Drop, {}},
  {"FDeck_EqHigh", QVHandlerForm::Action, {}},
  {"FDeck_EqLow", QVHandlerForm::Action, {}},
  {"FDeck_EqMid", QVHandlerForm::Action, {}},
  {"FDeck_FX", QVHandlerForm::Action, {}},
  {"FDeck_FX_DryWet", QVHandlerForm::Action, {}},
  {"FDeck_FX_Param1", QVHandlerForm::Action, {}},
  {"FDeck_FX_Param2", QVHandlerForm::Action, {}},
  {"FDeck_FwdClick", QVHandlerForm::Action, {}},
  {"FDeck_FwdUnClick", QVHandlerForm::Action, {}},
  {"FDeck_JogWheel_Scratch_Mode", QVHandlerForm::Action, {}},
  {"FDeck_KeyLock", QVHandlerForm::Action, {}},
  {"FDeck_KillHigh", QVHandlerForm::Action, {}},
  {"FDeck_KillLow", QVHandlerForm::Action, {}},
  {"FDeck_KillMid", QVHandlerForm::Action, {}},
  {"FDeck_LoadFromCursor", QVHandlerForm::Action, {}},
  {"FDeck_LoopHalfBeats", QVHandlerForm::Action, {}},
  {"FDeck_LoopHalfBeats_RightPress", QVHandlerForm::Action, {}},
  {"FDeck_LoopHalfBeats_RightRelease", QVHandlerForm::Action, {}},
  {"FDeck_LoopInEnd", QVHandlerForm::Action, {}},
  {"FDeck_LoopLess", QVHandlerForm::Action, {}},
  {"FDeck_LoopMode_Click", QVHandlerForm::Action, {}},
  {"FDeck_LoopMore", QVHandlerForm::Action, {}},
  {"FDeck_LoopNext", QVHandlerForm::Action, {}},
  {"FDeck_LoopNo_Press", QVHandlerForm::Action, {}},
  {"FDeck_LoopNo_Release", QVHandlerForm::Action, {}},
  {"FDeck_LoopNo_RightPress", QVHandlerForm::Action, {}},
  {"FDeck_LoopNo_RightRelease", QVHandlerForm::Action, {}},
  {"FDeck_LoopOut", QVHandlerForm::Action, {}},
  {"FDeck_LoopOutOrReloop", QVHandlerForm::Action, {}},
  {"FDeck_LoopPrev", QVHandlerForm::Action, {}},
  {"FDeck_LoopReloop", QVHandlerForm::Action, {}},
  {"FDeck_MIDI_Scratch", QVHandlerForm::Move, {}},
  {"FDeck_Match", QVHandlerForm::Action, {}},
  {"FDeck_Monitor", QVHandlerForm::Action, {}},
  {"FDeck_Pitch", QVHandlerForm::Action, {}},
  {"FDeck_PitchKey", QVHandlerForm::Action, {}},
  {"FDeck_PitchKey_StepAdjust", QVHandlerForm::Action, {}},
  {"FDeck_PitchKey_Track", QVHandlerForm::Action, {}},
  {"FDeck_Pitch_Track", QVHandlerForm::Action, {}},
  {"FDeck_PlayLive", QVHandlerForm::Action, {}},
  {"FDeck_PlayPause", QVHandlerForm::Action, {}},
  {"FDeck_Pos", QVHandlerForm::Action, {}},
  {"FDeck_ResetPitch", QVHandlerForm::Action, {}},
  {"FDeck_RevClick", QVHandlerForm::Action, {}},
  {"FDeck_RevUnClick", QVHandlerForm::Action, {}},
  {"FDeck_ReversePlay", QVHandlerForm::Action, {}},
  {"FDeck_Scratch_Begin", QVHandlerForm::Move, {}},
  {"FDeck_Scratch_Begin_Wheel", QVHandlerForm::Action, {}},
  {"FDeck_Scratch_End", QVHandlerForm::Action, {}},
  {"FDeck_Scratch_End_Wheel", QVHandlerForm::Action, {}},
  {"FDeck_Scratch_Move", QVHandlerForm::Move, {}},
  {"FDeck_Scratch_Move_Wheel", QVHandlerForm::Move, {}},
  {"FDeck_SearchLeft_Click", QVHandlerForm::Action, {}},
  {"FDeck_SearchLeft_UnClick", QVHandlerForm::Action, {}},
  {"FDeck_SearchRight_Click", QVHandlerForm::Action, {}},
  {"FDeck_SearchRight_UnClick", QVHandlerForm::Action, {}},
  {"FDeck_SelectFXtab", QVHandlerForm::Action, {}},
  {"FDeck_SetCue", QVHandlerForm::Action, {}},
  {"FDeck_SkipBar_Next", QVHandlerForm::Action, {}},
  {"FDeck_SkipBar_Prev", QVHandlerForm::Action, {}},
  {"FDeck_SkipBeat_Next", QVHandlerForm::Action, {}},
  {"FDeck_SkipBeat_Prev", QVHandlerForm::Action, {}},
  {"FDeck_SoundDisplayZoomLess", QVHandlerForm::Action, {}},
  {"FDeck_SoundDisplayZoomMore", QVHandlerForm::Action, {}},
  {"FDeck_Sync", QVHandlerForm::Action, {}},
  {"FDeck_SyncToA", QVHandlerForm::Action, {}},
  {"FDeck_SyncToB", QVHandlerForm::Action, {}},
  {"FDeck_TimecodeIn", QVHandlerForm::Action, {}},
  {"FDeck_TimecodeRelative", QVHandlerForm::Action, {}},
  {"FDeck_Unload", QVHandlerForm::Action, {}},
  {"FDeleteList", QVHandlerForm::Action, {}},
  {"FDragLineBottom", QVHandlerForm::Action, {}},
  {"FDragLineDown", QVHandlerForm::Action, {}},
  {"FDragLineTop", QVHandlerForm::Action, {}},
  {"FDragLineUp", QVHandlerForm::Action, {}},
  {"FEditFileInfo", QVHandlerForm::Action, {}},
  {"FEditSongBPM", QVHandlerForm::Action, {}},
  {"FExportList", QVHandlerForm::Action, {}},
  {"FFaderDeck", QVHandlerForm::Action, {}},
  {"FGainDeck", QVHandlerForm::Action, {}},
  {"FGainMaster", QVHandlerForm::Action, {}},
  {"FGainMic", QVHandlerForm::Action, {}},
  {"FGainMonitor", QVHandlerForm::Action, {}},
  {"FHistoryFilterDate", QVHandlerForm::Action, {}},
  {"FImportList", QVHandlerForm::Action, {}},
  {"FLearnKeysMidi", QVHandlerForm::Action, {}},
  {"FLoadNextSinger", QVHandlerForm::Action, {}},
  {"FLockCrossfaders", QVHandlerForm::Action, {}},
  {"FMasterBalance", QVHandlerForm::Action, {}},
  {"FMaster_AddFx", QVHandlerForm::Action, {}},
  {"FMaster_SelectFXtab", QVHandlerForm::Action, {}},
  {"FMaximizeApp", QVHandlerForm::Action, {}},
  {"FMic_AddFx", QVHandlerForm::Action, {}},
  {"FMic_EqHigh", QVHandlerForm::Action, {}},
  {"FMic_EqLow", QVHandlerForm::Action, {}},
  {"FMic_EqMid", QVHandlerForm::Action, {}},
  {"FMic_KillHigh", QVHandlerForm::Action, {}},
  {"FMic_KillLow", QVHandlerForm::Action, {}},
  {"FMic_KillMid", QVHandlerForm::Action, {}},
  {"FMic_SelectFXtab", QVHandlerForm::Action, {}},
  {"FMinimizeApp", QVHandlerForm::Action, {}},
  {"FNewList", QVHandlerForm::Action, {}},
  {"FOnAir", QVHandlerForm::Action, {}},
  {"FPhonesSplitClick", QVHandlerForm::Action, {}},
  {"FPreview", QVHandlerForm::Action, {}},
  {"FPreview_Pos", QVHandlerForm::Action, {}},
  {"FRandom", QVHandlerForm::Action, {}},
  {"FRecordingChooseType", QVHandlerForm::Action, {}},
  {"FRemoveLine", QVHandlerForm::Action, {}},
  {"FSamples_SelectTab", QVHandlerForm::Action, {}},
  {"FSearchStop", QVHandlerForm::Action, {}},
  {"FSelectPlaylistTab", QVHandlerForm::Action, {}},
  {"FSendLoopToOnChange", QVHandlerForm::Action, {}},
  {"FSetFiltering", QVHandlerForm::Action, {}},
  {"FSetHighlightColor", QVHandlerForm::Action, {}},
  {"FShowHints", QVHandlerForm::Action, {}},
  {"FShowInfoWindow", QVHandlerForm::Action, {}},
  {"FShuffle", QVHandlerForm::Action, {}},
  {"FSortList", QVHandlerForm::Action, {}},
  {"FTalkOver", QVHandlerForm::Action, {}},
  {"FToggleTimeMode", QVHandlerForm::Action, {}},
  {"FVideoFXOnChange", QVHandlerForm::Action, {}},
  {"FVideoTransitionOnChange", QVHandlerForm::Action, {}},
  {"FVolumeMaster", QVHandlerForm::Action, {}},
  {"FVolumeMicrophone", QVHandlerForm::Action, {}},
  {"FVolumeMonitor", QVHandlerForm::Action, {}},
  {"OnButtonPress_DeckFXNextX", QVHandlerForm::Action, {}},
  {"OnButtonPress_DeckFXNextY", QVHandlerForm::Action, {}},
  {"OnButtonPress_DeckFXPrevX", QVHandlerForm::Action, {}},
  {"OnButtonPress_DeckFXPrevY", QVHandlerForm::Action, {}},
  {"OnButtonPress_DeckFX_Next", QVHandlerForm::Action, {}},
  {"OnButtonPress_DeckFX_Prev", QVHandlerForm::Action, {}},
  {"OnButtonPress_DeckFX_Toggle", QVHandlerForm::Action, {}},
  {"OnButtonPress_SamplerBpmValue", QVHandlerForm::Action, {}},
  {"OnButtonPress_SamplerLoad", QVHandlerForm::Action, {}},
  {"OnButtonPress_SamplerLoop", QVHandlerForm::Action, {}},
  {"OnButtonPress_SamplerMonitor", QVHandlerForm::Action, {}},
  {"OnButtonPress_SamplerPlay", QVHandlerForm::Action, {}},
  {"OnButtonPress_SamplerPlayNew", QVHandlerForm::Action, {}},
  {"OnButtonPress_SamplerStop", QVHandlerForm::Action, {}},
  {"OnButtonPress_SamplerSync", QVHandlerForm::Action, {}},
  {"OnButtonRelease_SamplerPlayNew", QVHandlerForm::Action, {}},
  {"OnButtonRelease_SamplerRec", QVHandlerForm::Action, {}},
  {"OnButtonRightPress_SamplerPlayNew", QVHandlerForm::Action, {}},
  {"OnButtonRightRelease_SamplerPlayNew", QVHandlerForm::Action, {}},
  {"OnCharBrowser", QVHandlerForm::Key, {}},
  {"OnCharEditText_Search", QVHandlerForm::Key, {}},
  {"OnCharPlaylist", QVHandlerForm::Key, {}},
  {"OnCharSidelist", QVHandlerForm::Key, {}},
  {"OnDoubleClickPlaylist", QVHandlerForm::Action, {}},
  {"OnDoubleClickSidelist", QVHandlerForm::Action, {}},
  {"OnDropdownChange_Sampler", QVHandlerForm::Action, {}},
  {"OnDropdownChange_SamplerBeats", QVHandlerForm::Action, {}},
  {"OnFunctionEditText_Search", QVHandlerForm::Action, {}},
  {"OnKBFocusPlaylistOrSideList", QVHandlerForm::Action, {}},
  {"OnMenuCommand_Browser", QVHandlerForm::Menu, {}},
  {"OnMenuCommand_Playlist_or_Sidelist", QVHandlerForm::Menu, {}},
  {"OnProgressPress", QVHandlerForm::Action, {}},
  {"OnSliderChange_SamplerFilter", QVHandlerForm::Action, {}},
  {"OnSliderChange_SamplerMasterVolume", QVHandlerForm::Action, {}},
  {"OnSliderChange_SamplerPitch", QVHandlerForm::Action, {}},
  {"OnSliderChange_SamplerVolume", QVHandlerForm::Action, {}},
  {"OnSliderTrack_DeckFX_DryWet", QVHandlerForm::Action, {}},
  {"OnSliderTrack_DeckFX_Param1", QVHandlerForm::Action, {}},
  {"OnSliderTrack_DeckFX_Param2", QVHandlerForm::Action, {}},
  {"OnSliderTrack_SamplerPos", QVHandlerForm::Action, {}},
  {"enableVideoWindow", QVHandlerForm::Action, {}},
  {"reloadMidi", QVHandlerForm::Action, {}},
  {"reloadSkin", QVHandlerForm::Action, {}},
  {"showReorderColumnsDialog", QVHandlerForm::Action, {}},
  {"showVideoOverlaysDialog", QVHandlerForm::Action, {}},
};

TQVHandlerResolver resolver = nullptr;

}  // namespace

TQVActionHandlerEntry const* getActionHandlerEntries(int& count) {
  count = static_cast<int>(std::size(kEntries));
  return kEntries;
}

TQVActionHandlerEntry const* findActionHandlerEntry(char const* name) {
  if (name == nullptr) return nullptr;
  for (TQVActionHandlerEntry const& entry : kEntries) {
    if (std::strcmp(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

namespace {

bool isEmptyHandler(TQVResolvedHandler const& h) { return h.slot.isEmpty() && h.menu == nullptr && h.drop == nullptr; }

// The area tables' function for a registry entry, or the entry's own.
TQVResolvedHandler builtHandler(TQVActionHandlerEntry const& entry) {
  if (!isEmptyHandler(entry.handler)) return entry.handler;
  int tableCount = 0;
  TQVHandlerTable const* tables = getActionHandlerTables(tableCount);
  for (int t = 0; t < tableCount; ++t) {
    for (int i = 0; i < tables[t].count; ++i) {
      TQVActionHandlerEntry const& built = tables[t].entries[i];
      if (std::strcmp(built.name, entry.name) == 0 && built.form == entry.form) return built.handler;
    }
  }
  return {};
}

}  // namespace

TQVResolvedHandler resolveActionHandler(char const* name) {
  TQVActionHandlerEntry const* entry = findActionHandlerEntry(name);
  if (entry == nullptr) return {};
  if (resolver != nullptr) return resolver(*entry);
  return builtHandler(*entry);
}

void setActionHandlerResolver(TQVHandlerResolver newResolver) { resolver = newResolver; }
