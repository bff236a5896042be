// Tempo match and beat-phase alignment with a deck. The match runs on the GUI thread that
// starts the slot; the alignment on the audio thread in pass 1 of the next callback, when
// the deck's beat information for that callback is known.
#include <cmath>
#include <cstdlib>

#include "dsp/players/QVSamplerPlayer.h"

namespace {

constexpr int kDefaultBeatFrames = 22050;
// The deck's phase is taken this many frames ahead, in step with the output latency.
constexpr float kPhaseLeadFrames = 970.2f;
constexpr int kMaxSamplerSyncPitch = 5000;  // +-50 %

}  // namespace

void QVSamplerPlayer::SyncDeckToOtherDeck(QVSyncTarget* deck) {
  std::lock_guard<std::mutex> lock(controlLock_);
  syncLocked(deck);
}

void QVSamplerPlayer::syncLocked(QVSyncTarget* deck) {
  if (deck == nullptr || length_.load(std::memory_order_relaxed) <= 0) return;
  setPlayingBit(true);
  float const own = GetCurrentBPM();
  float const other = deck->GetCurrentBPM();
  if (own == 0.0f || other == 0.0f) return;
  float const deckPitch = float(deck->GetPitch());
  long const pitch = std::lrint(((deckPitch / 10000.0f + 1.0f) * other / own - 1.0f) * 10000.0f);
  if (std::labs(pitch) > kMaxSamplerSyncPitch) return;
  pitch_.store(int(pitch), std::memory_order_relaxed);
  speed_.store(double(GetDirection()) * (1.0 + double(pitch) / 10000.0), std::memory_order_relaxed);
  syncTarget_.store(deck, std::memory_order_relaxed);
  syncRequested_.store(1, std::memory_order_release);
}

void QVSamplerPlayer::tryToSyncToOtherDeck() {
  QVSyncTarget* deck = syncTarget_.load(std::memory_order_relaxed);
  syncRequested_.store(0, std::memory_order_relaxed);
  if (deck == nullptr || length_.load(std::memory_order_relaxed) <= 0) return;

  int ownPosition = 0, ownBeat = 0, ownIndex = 0;
  float ownPhase = 0.0f;
  GetNearestBeatsInfo(ownPosition, ownBeat, ownPhase, ownIndex);
  int deckPosition = 0, deckBeat = 0, deckIndex = 0;
  float deckPhase = 0.0f;
  deck->GetNearestBeatsInfo(deckPosition, deckBeat, deckPhase, deckIndex);
  if (deckBeat > 0) deckPhase += kPhaseLeadFrames / float(deckBeat);
  if (deckPhase < 0.0f) deckPhase += 1.0f;
  if (deckPhase > 1.0f) deckPhase -= 1.0f;

  float difference = ownPhase - deckPhase;
  if (difference > 0.5f) difference -= 1.0f;
  if (difference < -0.5f) difference += 1.0f;
  double const speed = speed_.load(std::memory_order_relaxed);
  float const sign = speed > 0.0 ? 1.0f : (speed < 0.0 ? -1.0f : 0.0f);
  AdvanceDeckPosition(-(float(ownBeat) * difference * sign));
}

void QVSamplerPlayer::GetNearestBeatsInfo(int& position, int& beatSize, float& phase, int& beatIndex) {
  if (length_.load(std::memory_order_relaxed) <= 0) return;
  int const at = int(std::lrint(position_.load(std::memory_order_relaxed) - 0.5));
  float const tempo = GetCurrentBPM();
  int const size = tempo > 1.0f ? int(kFramesPerMinute / tempo) : kDefaultBeatFrames;
  // The phase grows through the beat as the deck's does, so that the difference of the two
  // phases is how far the slot must move; a phase falling through the beat would send the
  // alignment the wrong way.
  float beatPhase = 0.0f;
  if (size >= 1) {
    int const into = ((at % size) + size) % size;
    beatPhase = float(into) / float(size);
  }
  if (usedSpeed_.load(std::memory_order_relaxed) < 0.0) beatPhase = 1.0f - beatPhase;
  position = at;
  beatSize = size;
  phase = beatPhase;
  beatIndex = -1;
}

void QVSamplerPlayer::AdvanceDeckPosition(float delta) {
  int const length = length_.load(std::memory_order_relaxed);
  if (length <= 0) return;
  float const tempo = GetCurrentBPM();
  if (tempo > 1.0f && int(kFramesPerMinute / tempo) < 1) return;
  float const moved = float(position_.load(std::memory_order_relaxed)) + delta;
  if (moved >= 0.0f && moved <= float(length)) {
    position_.store(moved, std::memory_order_relaxed);
  } else if (looping_.load(std::memory_order_relaxed) != 0) {
    position_.store(moved >= float(length) ? moved - float(length) : float(length) + moved,
                    std::memory_order_relaxed);
  }
}
