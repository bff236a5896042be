/*
 * Hands out the live input's samples or, with timecode on and a controllable deck, the deck's
 * audio steered by that input. GetSamples copies the input buffer to the caller, lets one of two
 * decoders derive a speed from the block, sets it on the deck and has the deck fill the caller's
 * block instead. Either decoder may also move the deck through moveDeckTo when the timecode
 * position jumps. Tempo, position and length queries go to the deck, with fixed answers when there
 * is none.
 */
#include "dsp/live/CLiveInputSource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dsp/live/CEqualizerToneFilter.h"
#include "dsp/live/QVTimecodeDeck.h"
#include "dsp/timecode/CVinylDecode.h"

namespace {

constexpr int kHopFrames = 32;
constexpr double kEngineRate = 44100.0;

}  // namespace

// A deck that is not a QVTimecodeDeck leaves deckControl_ null, and the source then delivers plain
// input only. Sizes are read from bufferFrames_ and hopSpeeds_, so those members must be declared
// before the ones that use them.
CLiveInputSource::CLiveInputSource(QVAudioSignalSource* deck, int blockFrames)
    : deck_(deck),
      deckControl_(dynamic_cast<QVTimecodeDeck*>(deck)),
      simpleDecoder_(std::make_unique<CVinylDecode>(std::make_unique<CEqualizerToneFilter>())),
      bufferFrames_(std::max(kMinBufferFrames, blockFrames)),
      buffer_(2 * static_cast<size_t>(bufferFrames_), 0.0f),
      left_(static_cast<size_t>(bufferFrames_)),
      right_(static_cast<size_t>(bufferFrames_)),
      hopSpeeds_(static_cast<size_t>(bufferFrames_ / kHopFrames)),
      hopLevels_(hopSpeeds_.size()),
      hopPositions_(hopSpeeds_.size()) {
  vinylDecoder_ = MPVT2_CreateNew(8 * bufferFrames_, kEngineRate);
  MPVT2_SetVinylGeneration(vinylDecoder_, 4);
  MPVT2_SetCutoffSharpness(vinylDecoder_, 1.0);
  MPVT2_SetAbsoluteMode(vinylDecoder_, true);
  UpdateMasterTempoStateFromOriginalSource();
}

CLiveInputSource::~CLiveInputSource() { MPVT2_Destruct(vinylDecoder_); }

void CLiveInputSource::UpdateMasterTempoStateFromOriginalSource() {
  keyLock_.store(deckControl_ ? deckControl_->GetMasterTempo() : 0, std::memory_order_relaxed);
}

float CLiveInputSource::GetCurrentBPM() { return deck_ ? deck_->GetCurrentBPM() : 0.0f; }
int CLiveInputSource::GetCurrentPos() { return deck_ ? deck_->GetCurrentPos() : 0; }
int CLiveInputSource::GetLength() { return deck_ ? deck_->GetLength() : -1; }

void CLiveInputSource::BeforeGetSamples(int pass) {
  if (deck_) deck_->BeforeGetSamples(pass);
}

void CLiveInputSource::GetSamples(float* samples, int frames) {
  // A negative count would turn into a huge size in the memcpy below.
  frames = std::max(0, frames);
  // The engine asks for at most the buffer's length; anything past it is silence, not a read
  // beyond the buffer.
  int copied = std::min(frames, bufferFrames_);
  std::memcpy(samples, buffer_.data(), sizeof(float) * 2 * static_cast<size_t>(copied));
  std::memset(samples + 2 * copied, 0, sizeof(float) * 2 * static_cast<size_t>(frames - copied));
  if (!timecodeOn_.load(std::memory_order_relaxed) || deckControl_ == nullptr) return;

  int type = timecodeType_.load(std::memory_order_relaxed);
  // The simple decoder may rewrite its block: it gets the copy, which the deck's audio
  // replaces below, so the input buffer stays as the device delivered it.
  double speed = type <= 0 ? followSimpleTimecode(samples, copied) : followVinylTimecode(copied, type);
  // Set before the deck is asked for samples, so the speed is in place for this block.
  deckControl_->SetSpeed(speed);
  deck_->GetSamples(samples, frames);
}

void CLiveInputSource::moveDeckTo(double frames) {
  deckControl_->PlayPause(1);
  if (!keepPosition_.load(std::memory_order_relaxed)) deckControl_->SetPositionAsync(frames);
}

double CLiveInputSource::followSimpleTimecode(float* block, int frames) {
  double speed = simpleDecoder_->process(block, frames);
  int latest = simpleDecoder_->position;
  int before = simpleDecoder_->previousPosition;
  // Two agreeing readings make a position; a single one may be a misread frame.
  if (latest > 0 && before > 0 && std::abs(latest - before) <= 2) {
    // Steady play advances one block at a time and needs no seek: 100 to 101 passes, 100 to 150
    // moves the deck. lastAbsoluteBlock_ follows either way.
    if (std::abs(latest - lastAbsoluteBlock_) >= 2) {
      double target = static_cast<double>(latest) * kSimpleBlockFrames;
      if (target < deck_->GetLength()) moveDeckTo(target);
    }
    lastAbsoluteBlock_ = latest;
  }
  return speed;
}

double CLiveInputSource::followVinylTimecode(int frames, int type) {
  for (int i = 0; i < frames; ++i) {
    left_[i] = buffer_[2 * i];
    right_[i] = buffer_[2 * i + 1];
  }
  long capacity = std::min<long>(frames / kHopFrames, static_cast<long>(hopSpeeds_.size()));
  long count = capacity;
  MPVT2_ProcessBuffer(vinylDecoder_, left_.data(), right_.data(), frames, hopSpeeds_.data(), hopLevels_.data(),
                      hopPositions_.data(), &count);
  // count goes in as the room for whole hops (100 frames give 3) and comes back as the number of
  // results; the clamp keeps the loop inside the arrays.
  count = std::clamp(count, 0L, capacity);

  double speed = 0.0, level = 0.0, positionSum = 0.0;
  int positions = 0;
  for (long i = 0; i < count; ++i) {
    speed += hopSpeeds_[i];
    level += hopLevels_[i];
    // Hops without a position still count for speed and level, so the position average has its own
    // divisor.
    if (hopPositions_[i] > 0.0) {
      positionSum += hopPositions_[i];
      ++positions;
    }
  }
  if (count > 0) {
    speed /= static_cast<double>(count);
    level /= static_cast<double>(count);
  }

  if (positions > 0) {
    double seconds = positionSum / positions / (type == 2 ? kVinylUnitsPerSecondType2 : kVinylUnitsPerSecond);
    if (seconds >= kVinylSectionSeconds) seconds -= kVinylSectionSeconds;
    double deckSeconds = deck_->GetCurrentPos() / kEngineRate;
    // Smaller differences are left alone, so the deck runs on speed and is not moved at every
    // block.
    if (std::fabs(seconds - deckSeconds) > kJumpSeconds) {
      long target = std::lrint(seconds * kEngineRate);
      if (target >= 0 && target < deck_->GetLength()) moveDeckTo(static_cast<double>(target));
    }
  }
  // Too weak a signal gives speed 0, whatever was decoded from it.
  return level < kMinLevel ? 0.0 : speed;
}
