// QVSyncTarget: what a sampler slot reads from the deck it matches in tempo and beat phase.
// The deck implements it; the application tells the samplers which deck leads the mix through
// QVSamplerPlayer::setMasterDeckProvider.
//
// Threads: GetCurrentBPM and GetPitch are read on GUI threads when a slot starts;
// GetNearestBeatsInfo on the audio thread in the mixer's preparation pass 1, after the deck
// computed its beat information in pass 0. Decks outlive every slot that points at them.
#pragma once

class QVSyncTarget {
 public:
  virtual ~QVSyncTarget() = default;

  virtual float GetCurrentBPM() = 0;  // 0 when the tempo is not known
  virtual int GetPitch() = 0;         // 1/100 %
  // The play position (frames), the beat length (frames), the phase within the beat (0..1)
  // and the beat's index, as the deck computed them for the current block.
  virtual void GetNearestBeatsInfo(int& position, int& beatSize, float& phase, int& beatIndex) = 0;
};
