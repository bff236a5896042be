// The action handlers the binding tables name, by name. Each entry says which call form the
// node uses for it (a plain action, a drag, a key, a list's popup command or a drop) and holds
// its function. Each area of actions (deck transport, mixer, lists...) keeps the table of the
// handlers it implements beside them; the registry is those tables gathered, so a name is
// written once, where its function is. A name no table holds is never bound.
//
// Names resolve while binding runs at start-up (main thread) and, for a few handlers the tick
// calls by name, on the render thread; the registry is gathered once, on first use, and never
// changes after. Tests swap the resolver for one that hands out a distinct recording function
// per name, to see from a bound node which handler each of its slots holds.
#pragma once

#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeHandler.h"
#include "gui_nodes/QVNodePlaylist.h"

enum class QVHandlerForm { Action, Move, Key, Menu, Drop };

struct TQVResolvedHandler {
  QVNodeHandler slot;              // Action, Move and Key forms
  TNodeMenuFunc menu = nullptr;    // Menu form
  TNodeDropFunc drop = nullptr;    // Drop form
};

struct TQVActionHandlerEntry {
  char const* name;
  QVHandlerForm form;
  TQVResolvedHandler handler;
};

// Every handler of every area's table, in the order of the tables.
TQVActionHandlerEntry const* getActionHandlerEntries(int& count);
// The entry of `name`, null for a name the registry does not know.
TQVActionHandlerEntry const* findActionHandlerEntry(char const* name);

// What binding stores for `name`: its area's function, or nothing.
TQVResolvedHandler resolveActionHandler(char const* name);

using TQVHandlerResolver = TQVResolvedHandler (*)(TQVActionHandlerEntry const& entry);
// Null restores the registry's own functions.
void setActionHandlerResolver(TQVHandlerResolver resolver);

// --- The areas' tables (QVActionHandlerTables.cpp) ---
// Each name is in one table only, with one form.
struct TQVHandlerTable {
  TQVActionHandlerEntry const* entries;
  int count;
};
// Every area's table; one line each in QVActionHandlerTables.cpp.
TQVHandlerTable const* getActionHandlerTables(int& count);
