// The action handlers the binding tables name, by name. Each entry says which call form the
// node uses for it (a plain action, a drag, a key, a list's popup command or a drop) and holds
// the function once the action is built; until then the entry is empty and binding stores an
// empty slot, so the control takes events and does nothing.
//
// Names resolve once, while binding runs at start-up (main thread). Tests swap the resolver
// for one that hands out a distinct recording function per name, to see from a bound node
// which handler each of its slots holds.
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

// Every handler name the tables may use, in no particular order.
TQVActionHandlerEntry const* getActionHandlerEntries(int& count);
// The entry of `name`, null for a name the registry does not know.
TQVActionHandlerEntry const* findActionHandlerEntry(char const* name);

// What binding stores for `name`: the registered function, or nothing.
TQVResolvedHandler resolveActionHandler(char const* name);

using TQVHandlerResolver = TQVResolvedHandler (*)(TQVActionHandlerEntry const& entry);
// Null restores the registry's own functions.
void setActionHandlerResolver(TQVHandlerResolver resolver);

// --- Handlers built by each area of actions (QVActionHandlerTables.cpp) ---
// Each area of actions (deck transport, mixer, lists...) keeps its own table of the handlers
// it implements, by the registry's names; resolving a name whose registry entry is empty
// looks through them. A name the registry does not know is never bound.
struct TQVHandlerTable {
  TQVActionHandlerEntry const* entries;
  int count;
};
// Every area's table; one line each in QVActionHandlerTables.cpp.
TQVHandlerTable const* getActionHandlerTables(int& count);
