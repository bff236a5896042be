// The areas of actions whose handlers are built, one table each (see the registry's header).
// An area adds one line here and keeps its table beside its handlers.
#include "main_dj/QVActionHandlerRegistry.h"
#include "main_dj/QVEffectActions.h"
#include "main_dj/QVRecordingActions.h"
#include "main_dj/QVSamplerActions.h"
#include "main_dj/QVScratchActions.h"

#include <iterator>

namespace {

// The tables, filled in as the areas of actions land: {kTable, count}.
TQVHandlerTable const kTables[] = {
    {nullptr, 0},
    {kRecordingHandlers, kRecordingHandlerCount},
    {kEffectHandlers, kEffectHandlerCount},
    {kSamplerHandlers, kSamplerHandlerCount},
    {kScratchHandlers, kScratchHandlerCount},
};

}  // namespace

TQVHandlerTable const* getActionHandlerTables(int& count) {
  count = static_cast<int>(std::size(kTables));
  return kTables;
}
