// The deck operations a live input drives while it follows a timecode signal. The deck player
// implements them beside its mixer source interface; a live input finds them on the source it
// is tied to, so a source without them is only forwarded, never steered.
//
// Threads: the live input calls these on the audio I/O thread from its GetSamples; the deck
// makes each of them safe there (a moved position is carried out at its next block).
#pragma once

class QVTimecodeDeck {
 public:
  virtual ~QVTimecodeDeck() = default;

  virtual int GetMasterTempo() = 0;                 // the key-lock flag
  virtual void PlayPause(int mode) = 0;             // -1 toggles, 0 pauses, 1 plays
  virtual void SetPositionAsync(double frames) = 0;
  virtual void SetSpeed(double speed) = 0;          // 1.0 normal, without touching the pitch
};
