// Pre-listen: the `ss_preview` button and the list views' context menu play the track under a
// list cursor on the pre-listen player (the headphones), with its own position slider.
//
// Main thread, except FPreviewEnded: the player calls it from whichever thread polls its
// position (the per-frame tick), where setting a button is allowed.
#pragma once

#include "common/QVString.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"

class QVDrawNode;

void FPreview(int value, int tag, int deck, QVDrawNode* node);
// restart: a context-menu request, which stops the player when it already plays this path
// and otherwise switches to it.
void startStopTrackPreview(QVString const& path, bool restart);
void FPreviewEnded(int events, int tag, int index);
// The slider counts in units of 100 frames.
void FPreview_Pos(int value, int tag, int deck, QVDrawNode* node);

// The context menu's tag for pre-listen.
inline constexpr int kPreviewFromMenuTag = 10;

TQVHandlerTable previewActionHandlers();
