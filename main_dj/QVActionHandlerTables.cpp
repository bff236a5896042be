// The areas of actions whose handlers are built, one table each (see the registry's header).
// An area adds one line here and keeps its table beside its handlers.
#include "main_dj/QVActionHandlerRegistry.h"
#include "main_dj/QVAppVideoWindow.h"
#include "main_dj/QVDeckTransportActions.h"
#include "main_dj/QVLoopActions.h"
#include "main_dj/QVPitchKeyActions.h"

#include <iterator>

namespace {

// The tables, filled in as the areas of actions land: {kTable, count}.
TQVHandlerTable const kTables[] = {
    videoWindowHandlerTable(),
    {kDeckTransportHandlers, kDeckTransportHandlerCount},
    {kLoopHandlers, kLoopHandlerCount},
    {kPitchKeyHandlers, kPitchKeyHandlerCount},
};

}  // namespace

TQVHandlerTable const* getActionHandlerTables(int& count) {
  count = static_cast<int>(std::size(kTables));
  return kTables;
}
