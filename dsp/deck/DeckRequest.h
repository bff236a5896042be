// One request to a deck, as the control threads (main, render, MIDI, script, automatic
// mixing, the scratch timer) and the deck's own streaming and analysis threads make it. The
// requests of all of them travel through one ordered queue per deck and are taken at the
// start of the next audio callback, in the order they were made; none is dropped and taking
// one allocates nothing.
//
// Each kind says what happens when it meets a pending load (the time from a load request to
// the open of the track): the transport's requests a DJ makes while a track is loading (play,
// cue, pitch, sync) wait, and are posted right behind the open, so the audio thread takes them
// on the open track; those aimed at the old track's points (a cue point set, a loop, a jump, a
// seek) are refused, as they are while the deck is not ready; the rest are taken as usual.
#pragma once

#include <cstdint>

#include "dsp/deck/DeckState.h"

// What the streaming thread found at an open: the track's length and its stored points.
struct TDeckOpenedTrack {
  int frames = 0;
  bool stream = false;
  bool detailsValid = false;
  int cues[TDeckCues::kSlots] = {};
  int selectedCue = 0;
  bool mixInByUser = false;
  bool mixOutByUser = false;
  TDeckLoopSpan saved[TDeckLoops::kSaved] = {};
  double startAt = -1.0;  // the automatic cue's mix-in: where the play head goes; -1 none
};

struct TDeckRequest {
  enum Kind : uint8_t {
    // Loading.
    kLoadRequested,
    kTrackOpened,
    kTrackClosed,  // the load ended with no track open
    kTrackShortened,  // the open track (by its open count, b) ends at frame a, found by decoding
    // Transport.
    kPlayPause,
    kSetPosition,
    kSetPitch,
    kSetDirection,
    kSetSpeed,
    kSetBrake,
    kSetPitchKey,
    kSetKeyLock,
    kMatch,
    kSync,
    kNoteBeatFrames,  // works out a length in 64ths of a beat, keeping the beat length
    // Bend and search buttons.
    kBendDownClick,
    kBendDownUnClick,
    kBendUpClick,
    kBendUpUnClick,
    kCancelBends,
    kSearchClick,
    kSearchUnClick,
    kBendSearchTick,
    // Cues.
    kCueClick,
    kCueUnClick,
    kCue,
    kCuePlay,
    kBackToTop,
    kSetCuePos,
    kSetCueHere,
    kSetCurrentCue,
    kAutoCues,
    // Loops and jumps.
    kLoopInEnd,
    kLoopFixed,
    kInstantLoop,
    kResizeLoop,
    kMoveLoop,
    kReLoop,
    kExitLoop,
    kSaveOrRecallLoop,
    kSetLoopNo,
    kSetLoopMode,
    kJumpBeats,
    // Scratching and the jog wheel.
    kScratchMouseBegin,
    kScratchMouseMove,
    kScratchMouseEnd,
    kJogHold,
    kJogBegin,
    kJogMove,
    kJogSearchMove,
    kScratchTick,
    kToggleJogScratchMode,
  };

  enum class WhileLoading { Take, Wait, Refuse };

  Kind kind = kPlayPause;
  uint64_t seq = 0;  // the place in the deck's one stream of requests, from 1
  int a = 0;
  int b = 0;
  int c = 0;
  int d = 0;
  int e = 0;
  double x = 0.0;
  CSoundSource* other = nullptr;
  TDeckOpenedTrack opened;  // kTrackOpened only

  static TDeckRequest of(Kind kind, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0) {
    TDeckRequest r;
    r.kind = kind;
    r.a = a;
    r.b = b;
    r.c = c;
    r.d = d;
    r.e = e;
    return r;
  }
  static TDeckRequest at(Kind kind, double x) {
    TDeckRequest r = of(kind);
    r.x = x;
    return r;
  }

  // The kinds whose refusal (an answer of 0) leaves the deck as it was.
  static bool refusalChangesNothing(Kind kind) {
    return kind == kResizeLoop || kind == kMoveLoop || kind == kReLoop || kind == kMatch;
  }

  static WhileLoading whileLoading(Kind kind) {
    switch (kind) {
      case kPlayPause:
      case kSetPitch:
      case kSetDirection:
      case kSetSpeed:
      case kSetBrake:
      case kSetPitchKey:
      case kMatch:
      case kSync:
      case kCueClick:
      case kCueUnClick:
      case kCue:
      case kCuePlay:
      case kBackToTop:
      case kSetCurrentCue:
        return WhileLoading::Wait;
      case kSetPosition:
      case kSetCuePos:
      case kSetCueHere:
      case kLoopInEnd:
      case kLoopFixed:
      case kInstantLoop:
      case kResizeLoop:
      case kMoveLoop:
      case kReLoop:
      case kSaveOrRecallLoop:
      case kSetLoopNo:
      case kJumpBeats:
      case kScratchMouseBegin:
      case kJogMove:
        return WhileLoading::Refuse;
      default:
        return WhileLoading::Take;
    }
  }
};
