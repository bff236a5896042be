// The areas of actions whose handlers are built, one table each (see the registry's header).
// An area adds one line here and keeps its table beside its handlers.
#include "main_dj/QVActionHandlerRegistry.h"

#include <iterator>

#include "main_dj/QVListActions.h"
#include "main_dj/QVPreviewActions.h"
#include "main_dj/QVWindowActions.h"

namespace {

// The tables, filled in as the areas of actions land: {kTable, count}.
TQVHandlerTable const kTables[] = {
    {nullptr, 0},
    previewActionHandlers(),
    listActionHandlers(),
    listFilterActionHandlers(),
    searchActionHandlers(),
    windowActionHandlers(),
};

}  // namespace

TQVHandlerTable const* getActionHandlerTables(int& count) {
  count = static_cast<int>(std::size(kTables));
  return kTables;
}
