// Automatic mixing: the side list played through the two decks. When the deck on the
// crossfader's side nears its end (or has played longer than the set limit), the crossfader
// glides to the other deck over the set fade time, the other deck plays, and the deck faded
// out is loaded with the next side-list track. The same per-frame step shows both decks' beat
// phases and how far apart their beats are, and keeps the decks in step when the sync lock is
// on.
//
// Threads: the trigger and processAutoMix run on the render thread inside the tick;
// FAutoMixNext also runs on the main thread (the `autodj_next` button, switching automatic
// mixing on), and the crossfader's hand moves stop a crossfade there. Loading the next
// side-list track always runs on the main thread: asked for on the render thread, it is posted. The state is a
// handful of atomics: a crossfade's fields are written before automix.isMixing is set
// (release), and a frame that races a start or a stop at worst does its work one frame late.
#pragma once

#include <atomic>

#include "main_dj/actions/QVActionHandlerRegistry.h"

class QVDrawNode;

// Start-up: everything idle again.
void resetAutoMixState();

// Crossfader units a frame that cross 0..127 in `fadeTenths` tenths of a second at frames of
// `frameSeconds`. A fade of 0 or less (a hand-edited or script-set value) crosses at once.
float autoMixStepFor(double frameSeconds, int fadeTenths);
// Starts a crossfade from crossfader position `from`, towards deck B when aToB, over the
// "AutoMixFadeTime" preference at the latest frame time.
void startAutoMixCrossfade(bool aToB, int from);

// The DJ moved the crossfader: a running crossfade stops where it stands, and a deck due at
// this moment starts no new one until it is no longer due (a new track, a jump back).
void stopAutoMixByHand();

// Action: starts a crossfade away from the side the crossfader is on; an empty target deck is
// first loaded with the next side-list track. The arguments are ignored.
void FAutoMixNext(int value, int tag, int deck, QVDrawNode* node);
// Render thread, each deck on alternate frames: starts a crossfade when the deck on the
// crossfader's side is due. An empty deck is never due.
void autoMixDeckTrigger(int deck, int lengthFrames, int positionFrames);
// Render thread, once a frame: the beat displays, the sync lock, and a running crossfade's
// next step. phaseOffset gets the decks' beat offset in hundredths of a beat (0 unless both
// decks play). Whether a deck plays is read from the frame's copy of it (QVDeckFrameSnapshots.h).
void processAutoMix(int& phaseOffset);

// What automatic mixing asks of the loading and pitch actions. Null restores the actions
// themselves; tests put in their own to load through the engine and to watch the calls.
struct QVAutoMixCalls {
  void (*loadNext)(int deck);           // the next side-list track onto the deck
  void (*sync)(int deck, int master);   // beat-align deck to master
  void (*resetPitch)(int deck);         // the slow return of the pitch to zero
};
void setAutoMixCalls(QVAutoMixCalls const* calls);
QVAutoMixCalls const& autoMixCalls();

// The handlers built here, by the registry's names.
TQVHandlerTable autoMixHandlerTable();
