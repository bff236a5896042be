// The areas of actions whose handlers are built, one table each (see the registry's header).
// An area adds one line here and keeps its table beside its handlers.
#include "main_dj/actions/QVActionHandlerRegistry.h"
#include "main_dj/actions/CTempoDialog.h"
#include "main_dj/actions/QVAnalysisQueue.h"
#include "main_dj/actions/QVAppSkinSelection.h"
#include "main_dj/actions/QVAppVideoWindow.h"
#include "main_dj/actions/QVTrackInfoEditor.h"
#include "main_dj/actions/QVDeckTransportActions.h"
#include "main_dj/actions/QVLoopActions.h"
#include "main_dj/actions/QVPitchKeyActions.h"
#include "main_dj/actions/QVAutoMix.h"
#include "main_dj/actions/QVCrossfaderCurve.h"
#include "main_dj/actions/QVEffectActions.h"
#include "main_dj/actions/QVRecordingActions.h"
#include "main_dj/actions/QVSamplerActions.h"
#include "main_dj/actions/QVScratchActions.h"

#include <iterator>

#include "main_dj/actions/QVListViewActions.h"
#include "main_dj/actions/QVMixerActions.h"
#include "main_dj/actions/QVTrackLoadingActions.h"
#include "main_dj/actions/QVListActions.h"
#include "main_dj/actions/QVPreviewActions.h"
#include "main_dj/actions/QVWindowActions.h"

namespace {

// The tables, filled in as the areas of actions land: {kTable, count}.
TQVHandlerTable handlerTable(TQVActionHandlerEntry const* (*handlers)(int&)) {
  // Adapts the areas that return their entries and report the count through a reference. The count
  // starts at 0, so an area that leaves it alone adds nothing.
  int count = 0;
  TQVActionHandlerEntry const* entries = handlers(count);
  // Only the pointer is kept, so the area's array must outlive this call.
  return {entries, count};
}

// The order here is the registry's order: if the first two tables held 3 and 2 entries, the deck
// transport handlers would start at index 5. Some rows are filled by function calls, so the tables
// must not be asked for before this file's static initialisers have run; the registry gathers them
// once and would keep whatever it found.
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
    tempoDialogHandlers(),
    analysisActionHandlers(),
    crossfaderCurveHandlers(),
};

}  // namespace

TQVHandlerTable const* getActionHandlerTables(int& count) {
  // Counts tables, not handlers, and follows the array, so a new row needs no second edit.
  count = static_cast<int>(std::size(kTables));
  return kTables;
}
