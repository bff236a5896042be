// Binding of actions to skin nodes: start-up writes the action handlers into the handler
// slots of the main frame's node table, with tags, ranges, starting positions, switch modes,
// drop-down items, captions and hints, in three phases (after the media library is ready,
// after the library is loaded, after the loading window closed). The rows are data
// (QVActionBindingTable.h); one walk applies them.
//
// Threads: main thread, during start-up. The render thread may draw the nodes meanwhile; a
// slot it reads holds either the old empty handler or the new one. Setting positions and
// selections runs handlers here, phase 1 before any engine object exists, so every handler
// must cope with a null engine.
#pragma once

#include "common/QVString.h"

class QVNodeManager;

// Over the main frame's node manager; nothing without a main frame.
void bindActionsPhase1();
void bindActionsPhase2();
void bindActionsPhase3();

// Over a given node manager (whose table is initialised).
void bindActionsPhase1(QVNodeManager& manager);
void bindActionsPhase2(QVNodeManager& manager);
void bindActionsPhase3(QVNodeManager& manager);

// Shutdown, before the decks are deleted: the waveform displays of both decks let go of
// their decks and the adapters between them are dropped. The render thread has stopped.
void detachDeckDisplays();
void detachDeckDisplays(QVNodeManager& manager);

// A deck's label from a translated label text: the first "%s" or "%c" becomes the deck's
// letter ('A' + deck); every other character, '%' included, is copied as it is. The text is
// never used as a format, so a language file cannot make it read arguments that are not there.
QVString formatDeckLabel(QVString const& label, int deck);
