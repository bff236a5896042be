// The areas of actions whose handlers are built, one table each (see the registry's header).
// An area adds one line here and keeps its table beside its handlers.
#include "main_dj/QVActionHandlerRegistry.h"
#include "main_dj/CTempoDialog.h"
#include "main_dj/QVAnalysisQueue.h"
#include "main_dj/QVAppSkinSelection.h"
#include "main_dj/QVAppVideoWindow.h"
#include "main_dj/QVPreferencesSystem.h"
#include "main_dj/QVTrackInfoEditor.h"
#include "main_dj/QVDeckTransportActions.h"
#include "main_dj/QVLoopActions.h"
#include "main_dj/QVPitchKeyActions.h"
#include "main_dj/QVAutoMix.h"
#include "main_dj/QVCrossfaderCurve.h"
#include "main_dj/QVEffectActions.h"
#include "main_dj/QVRecordingActions.h"
#include "main_dj/QVSamplerActions.h"
#include "main_dj/QVScratchActions.h"

#include <iterator>

#include "main_dj/QVListViewActions.h"
#include "main_dj/QVMixerActions.h"
#include "main_dj/QVTrackLoadingActions.h"
#include "main_dj/QVListActions.h"
#include "main_dj/QVPreviewActions.h"
#include "main_dj/QVWindowActions.h"

namespace {

// The tables, filled in as the areas of actions land: {kTable, count}.
TQVHandlerTable handlerTable(TQVActionHandlerEntry const* (*handlers)(int&)) {
  // Adapts the areas that return their entries and report the count through a reference. The call
  // stands in a statement of its own because count is still 0 until it returns.
  int count = 0;
  TQVActionHandlerEntry const* entries = handlers(count);
  return {entries, count};
}

// Some rows come from function calls, so the array is filled during static initialisation; code
// running in another source file's initialisers cannot count on it yet. A row is built from a
// pointer and a count, so an area's entries need static storage, not a local array.
TQVHandlerTable const kTables[] = {
    videoWindowHandlerTable(),
    trackInfoEditorHandlerTable(),
    {kDeckTransportHandlers, kDeckTransportHandlerCount},
    {kLoopHandlers, kLoopHandlerCount},
    {kPitchKeyHandlers, kPitchKeyHandlerCount},
    handlerTable(&mixerActionHandlers),
    handlerTable(&trackLoadingActionHandlers),
    handlerTable(&listViewActionHandlers),
    autoMixHandlerTable(),
    previewActionHandlers(),
    listActionHandlers(),
    listFilterActionHandlers(),
    searchActionHandlers(),
    windowActionHandlers(),
    {kRecordingHandlers, kRecordingHandlerCount},
    {kEffectHandlers, kEffectHandlerCount},
    {kSamplerHandlers, kSamplerHandlerCount},
    {kScratchHandlers, kScratchHandlerCount},
    skinSelectionActionHandlers(),
    preferencesActionHandlers(),
    tempoDialogHandlers(),
    analysisActionHandlers(),
    crossfaderCurveHandlers(),
};

}  // namespace

// The count is of tables, not of actions: the video window's table adds one to it, though it holds
// two entries. The returned array is static, so the caller must not free it.
TQVHandlerTable const* getActionHandlerTables(int& count) {
  count = static_cast<int>(std::size(kTables));
  return kTables;
}
