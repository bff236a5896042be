// The block mix of CQVMixer: audio I/O thread only. Nothing here allocates, locks or logs.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/QVUtilities.h"
#include "dsp/VectorHelpers.h"
#include "dsp/mixer/CQVMixer.h"

namespace {

constexpr float kDenormalFlush = 1e-18f;
constexpr float kMeterOffset = CQVMixer::kMeterOffset;

// (x + 1e-18) - 1e-18: rounds values too small to matter to exactly 0, so that the filters
// downstream never run into denormal arithmetic. Needs strict float semantics (no fast-math).
inline float flush(float x) { return (x + kDenormalFlush) - kDenormalFlush; }

// Flushes a block in place and adds its power to the meter sums.
void flushAndMeasure(float* samples, int frames, float& sumLeft, float& sumRight) {
  float l = 0.0f;
  float r = 0.0f;
  for (int i = 0; i < frames; ++i) {
    float a = flush(samples[2 * i]);
    float b = flush(samples[2 * i + 1]);
    samples[2 * i] = a;
    samples[2 * i + 1] = b;
    l += a * a + kMeterOffset;
    r += b * b + kMeterOffset;
  }
  sumLeft = l;
  sumRight = r;
}

// Every sample +0, as a source that is not playing writes. Flushing leaves such a block as it
// is, and what it adds to a bus through a finite level is +0 or -0, which changes no bus (they
// start at +0 and sums of flushed samples never make -0), so the mix skips those passes. A block
// holding -0 or anything else takes them.
bool allPositiveZero(float const* samples, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, samples + i, sizeof bits);
    if (bits != 0u) return false;
  }
  return true;
}

// A level whose every value across the block is finite: times +0 it gives a zero.
bool finiteGlide(BlockRamp const& level) {
  return std::isfinite(level.start()) && std::isfinite(level.target()) &&
         std::isfinite(level.target() - level.start());
}

void flushOnly(float* samples, int frames) {
  for (int i = 0; i < 2 * frames; ++i) samples[i] = flush(samples[i]);
}

void zero(float (*bus)[2], int from, int to) {
  if (bus != nullptr && to > from) std::memset(bus + from, 0, sizeof(float[2]) * static_cast<size_t>(to - from));
}

// Scales both channels of a bus by a level gliding across the block.
void scale(float (*bus)[2], BlockRamp const& level, int frames) {
  if (!level.moving()) {
    multiply_float_vector(&bus[0][0], level.target(), 2 * frames);
    return;
  }
  for (int f = 0; f < frames; ++f) {
    float const g = level.at(f);
    bus[f][0] *= g;
    bus[f][1] *= g;
  }
}

// Scales one channel of a bus; a level resting at 1 leaves it as it is.
void scaleChannel(float (*bus)[2], int channel, BlockRamp const& level, int frames) {
  if (!level.moving() && level.target() == 1.0f) return;
  for (int f = 0; f < frames; ++f) bus[f][channel] *= level.at(f);
}

// Adds a source times a level gliding across the block; a level resting at 0 adds nothing. The
// level is a copy and the source is never the bus, so nothing is read again after each store.
void addScaled(float (*__restrict bus)[2], float const* __restrict source, BlockRamp const level, int frames) {
  if (!level.moving() && level.target() == 0.0f) return;
  for (int f = 0; f < frames; ++f) {
    float const g = level.at(f);
    bus[f][0] += source[2 * f] * g;
    bus[f][1] += source[2 * f + 1] * g;
  }
}

// Adds a channel whose fader is at rest to the master bus, and that times the program level to
// its program bus. The level is a copy and the arrays are distinct, so nothing is read again
// after each store and the frames do not wait on each other.
void addAtRest(float const* __restrict samples, float gain, BlockRamp const program,
               float (*__restrict programBus)[2], float (*__restrict masterBus)[2], int frames) {
  for (int f = 0; f < frames; ++f) {
    float const m = program.at(f);
    for (int ch = 0; ch < 2; ++ch) {
      float const v = gain * samples[2 * f + ch];
      programBus[f][ch] += m * v;
      masterBus[f][ch] += v;
    }
  }
}

}  // namespace

void CQVMixer::Ramp::follow() {
  double wanted = published.load(std::memory_order_relaxed);
  if (wanted == target) return;
  target = wanted;
  multiplier = calculate_mul_coefficient(current, target, kRampFrames);
}

float CQVMixer::Ramp::next() {
  if (current != target) {
    current *= multiplier;
    if (multiplier > 1.0 ? current > target : current < target) current = target;
  }
  return static_cast<float>(current - 1.0);
}

void CQVMixer::GetOutputSignalForExternalMixer(float (**deckBuses)[2], float (*samplerBus)[2],
                                               float (*phonesBus)[2], float (*masterBus)[2], int frames) {
  int requested = std::max(0, frames);
  assert(requested <= blockFrames_ && "device blocks must be split into engine chunks");
  frames = std::min(requested, blockFrames_);
  float (*deckA)[2] = deckBuses ? deckBuses[0] : nullptr;
  float (*deckB)[2] = deckBuses ? deckBuses[1] : nullptr;
  for (auto* bus : {deckA, deckB, samplerBus, phonesBus, masterBus}) zero(bus, 0, requested);
  if (masterBus == nullptr) return;

  int count = channelCount();
  prepareChannels(count);
  float const masterLevel = master_.level.load(std::memory_order_relaxed);
  bool const talkOver = talkOver_.load(std::memory_order_relaxed) != 0;
  follow(masterRamp_, masterLevel, frames);
  follow(programRamp_, talkOver ? masterLevel * kTalkOverFactor : masterLevel, frames);
  for (int i = 0; i < count; ++i) mixChannel(i, deckBuses, samplerBus, masterBus, frames);
  mixMicrophone(samplerBus, phonesBus, masterBus, frames);
  mixHeadphones(count, phonesBus, masterBus, frames);
  finishMaster(masterBus, frames);
  mixedBefore_ = true;
}

void CQVMixer::follow(BlockRamp& ramp, float target, int frames) const {
  if (mixedBefore_)
    ramp.glideTo(target, frames);
  else
    ramp.jumpTo(target);
}

void CQVMixer::prepareChannels(int count) {
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < count; ++i)
      if (channels_[i].source != nullptr) channels_[i].source->BeforeGetSamples(pass);
}

void CQVMixer::mixChannel(int index, float (**deckBuses)[2], float (*samplerBus)[2], float (*masterBus)[2],
                          int frames) {
  Channel& c = channels_[index];
  float* samples = c.buffer.data();
  if (c.source != nullptr)
    c.source->GetSamples(samples, frames);
  else
    std::memset(samples, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  c.silent = allPositiveZero(samples, 2 * frames);
  float sumLeft, sumRight;
  if (c.silent)
    sumLeft = sumRight = silentMeterSums_[size_t(frames)];
  else
    flushAndMeasure(samples, frames, sumLeft, sumRight);
  c.meter.add(sumLeft, sumRight, frames);
  c.ramp.follow();

  float (*programBus)[2] = nullptr;
  if (index <= 1 && deckBuses != nullptr) programBus = deckBuses[index];
  if (index >= 3) programBus = samplerBus;
  if (programBus == nullptr) return;  // channel 2, or a bus not given

  if (index <= 1 && !crossfaderAndVolumeOn_.load(std::memory_order_relaxed)) {
    follow(c.direct, c.gainFactor.load(std::memory_order_relaxed), frames);
    for (int f = 0; f < frames; ++f)
      for (int ch = 0; ch < 2; ++ch) {
        float v = samples[2 * f + ch] * c.direct.at(f);
        programBus[f][ch] = v;
        masterBus[f][ch] += 0.75f * v;
      }
    return;
  }
  if (c.ramp.current == c.ramp.target) {
    float const gain = c.ramp.next();
    if (!(c.silent && std::isfinite(gain) && finiteGlide(programRamp_)))
      addAtRest(samples, gain, programRamp_, programBus, masterBus, frames);
    return;
  }
  for (int f = 0; f < frames; ++f) {
    float g = c.ramp.next();
    float m = programRamp_.at(f);
    for (int ch = 0; ch < 2; ++ch) {
      float v = g * samples[2 * f + ch];
      programBus[f][ch] += m * v;
      masterBus[f][ch] += v;
    }
  }
}

void CQVMixer::mixMicrophone(float (*samplerBus)[2], float (*phonesBus)[2], float (*masterBus)[2], int frames) {
  if (microphoneSource_ == nullptr) return;
  follow(talkOverRamp_, talkOver_.load(std::memory_order_relaxed) ? kTalkOverFactor : 1.0f, frames);
  scaleChannel(masterBus, 0, talkOverRamp_, frames);
  scaleChannel(masterBus, 1, talkOverRamp_, frames);
  follow(microphoneRamp_, microphone_.level.load(std::memory_order_relaxed), frames);
  float* mic = microphoneBuffer_.data();
  if (!microphoneOn_.load(std::memory_order_relaxed)) {
    std::memset(mic, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    return;
  }
  microphoneSource_->GetSamples(mic, frames);
  float sums[2] = {0.0f, 0.0f};
  for (int f = 0; f < frames; ++f)
    for (int ch = 0; ch < 2; ++ch) {
      float l = mic[2 * f + ch] * microphoneRamp_.at(f);
      if (samplerBus != nullptr) samplerBus[f][ch] += masterRamp_.at(f) * l;
      if (phonesBus != nullptr) phonesBus[f][ch] += l;
      masterBus[f][ch] += l;
      sums[ch] += l * l + kMeterOffset;
    }
  microphoneMeter_.add(sums[0], sums[1], frames);
}

void CQVMixer::mixHeadphones(int count, float (*phonesBus)[2], float (*masterBus)[2], int frames) {
  float cueAmount = cueAmount_.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) {
    Channel& c = channels_[i];
    float amount = c.veto.load(std::memory_order_relaxed) ? 1.0f : cueAmount;
    float factor = c.cueLevel.load(std::memory_order_relaxed) * c.gainFactor.load(std::memory_order_relaxed) * amount;
    follow(c.phones, factor, frames);
    if (phonesBus != nullptr && !(c.silent && finiteGlide(c.phones)))
      addScaled(phonesBus, c.buffer.data(), c.phones, frames);
  }
  follow(programAmountRamp_, std::max(0.0f, programAmount_.load(std::memory_order_relaxed)), frames);
  follow(monitorRamp_, monitor_.level.load(std::memory_order_relaxed), frames);
  if (phonesBus == nullptr) return;  // nobody hears them: only their levels move on
  addScaled(phonesBus, &masterBus[0][0], programAmountRamp_, frames);
  scale(phonesBus, monitorRamp_, frames);
  flushOnly(&phonesBus[0][0], frames);
}

void CQVMixer::finishMaster(float (*masterBus)[2], int frames) {
  scale(masterBus, masterRamp_, frames);
  if (QVAudioSignalSource* fx = masterFx_.load(std::memory_order_acquire)) fx->GetSamples(&masterBus[0][0], frames);
  float sumLeft, sumRight;
  flushAndMeasure(&masterBus[0][0], frames, sumLeft, sumRight);
  masterMeter_.add(sumLeft, sumRight, frames);
  follow(balanceRamp_[0], balanceLeft_.load(std::memory_order_relaxed), frames);
  follow(balanceRamp_[1], balanceRight_.load(std::memory_order_relaxed), frames);
  scaleChannel(masterBus, 0, balanceRamp_[0], frames);
  scaleChannel(masterBus, 1, balanceRamp_[1], frames);
}
