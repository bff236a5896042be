// The block mix of CQVMixer: audio I/O thread only. Nothing here allocates, locks or logs.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "common/QVUtilities.h"
#include "dsp/VectorHelpers.h"
#include "dsp/mixer/CQVMixer.h"

namespace {

constexpr float kDenormalFlush = 1e-18f;
constexpr float kMeterOffset = 1e-25f;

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

void flushOnly(float* samples, int frames) {
  for (int i = 0; i < 2 * frames; ++i) samples[i] = flush(samples[i]);
}

void zero(float (*bus)[2], int from, int to) {
  if (bus != nullptr && to > from) std::memset(bus + from, 0, sizeof(float[2]) * static_cast<size_t>(to - from));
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
  if (phonesBus == nullptr || masterBus == nullptr) return;

  int count = channelCount();
  prepareChannels(count);
  float m = master_.level.load(std::memory_order_relaxed);
  if (talkOver_.load(std::memory_order_relaxed)) m *= kTalkOverFactor;
  for (int i = 0; i < count; ++i) mixChannel(i, deckBuses, samplerBus, masterBus, m, frames);
  mixMicrophone(samplerBus, phonesBus, masterBus, frames);
  mixHeadphones(count, phonesBus, masterBus, frames);
  finishMaster(masterBus, frames);
}

void CQVMixer::prepareChannels(int count) {
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < count; ++i)
      if (channels_[i].source != nullptr) channels_[i].source->BeforeGetSamples(pass);
}

void CQVMixer::mixChannel(int index, float (**deckBuses)[2], float (*samplerBus)[2], float (*masterBus)[2],
                          float m, int frames) {
  Channel& c = channels_[index];
  float* samples = c.buffer.data();
  if (c.source != nullptr)
    c.source->GetSamples(samples, frames);
  else
    std::memset(samples, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  float sumLeft, sumRight;
  flushAndMeasure(samples, frames, sumLeft, sumRight);
  c.meter.add(sumLeft, sumRight, frames);
  c.ramp.follow();

  float (*programBus)[2] = nullptr;
  if (index <= 1 && deckBuses != nullptr) programBus = deckBuses[index];
  if (index >= 3) programBus = samplerBus;
  if (programBus == nullptr) return;  // channel 2, or a bus not given

  if (index <= 1 && !crossfaderAndVolumeOn_.load(std::memory_order_relaxed)) {
    float gain = c.gainFactor.load(std::memory_order_relaxed);
    for (int f = 0; f < frames; ++f)
      for (int ch = 0; ch < 2; ++ch) {
        float v = samples[2 * f + ch] * gain;
        programBus[f][ch] = v;
        masterBus[f][ch] += 0.75f * v;
      }
    return;
  }
  for (int f = 0; f < frames; ++f) {
    float g = c.ramp.next();
    for (int ch = 0; ch < 2; ++ch) {
      float v = g * samples[2 * f + ch];
      programBus[f][ch] += m * v;
      masterBus[f][ch] += v;
    }
  }
}

void CQVMixer::mixMicrophone(float (*samplerBus)[2], float (*phonesBus)[2], float (*masterBus)[2], int frames) {
  if (microphoneSource_ == nullptr) return;
  if (talkOver_.load(std::memory_order_relaxed)) multiply_float_vector(&masterBus[0][0], kTalkOverFactor, 2 * frames);
  float* mic = microphoneBuffer_.data();
  if (!microphoneOn_.load(std::memory_order_relaxed)) {
    std::memset(mic, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    return;
  }
  microphoneSource_->GetSamples(mic, frames);
  float level = microphone_.level.load(std::memory_order_relaxed);
  float masterLevel = master_.level.load(std::memory_order_relaxed);
  float sums[2] = {0.0f, 0.0f};
  for (int f = 0; f < frames; ++f)
    for (int ch = 0; ch < 2; ++ch) {
      float l = mic[2 * f + ch] * level;
      if (samplerBus != nullptr) samplerBus[f][ch] += masterLevel * l;
      phonesBus[f][ch] += l;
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
    if (factor == 0.0f) continue;
    float const* samples = c.buffer.data();
    for (int f = 0; f < frames; ++f) {
      phonesBus[f][0] += samples[2 * f] * factor;
      phonesBus[f][1] += samples[2 * f + 1] * factor;
    }
  }
  float program = programAmount_.load(std::memory_order_relaxed);
  if (program > 0.0f)
    for (int f = 0; f < frames; ++f) {
      phonesBus[f][0] += masterBus[f][0] * program;
      phonesBus[f][1] += masterBus[f][1] * program;
    }
  multiply_float_vector(&phonesBus[0][0], monitor_.level.load(std::memory_order_relaxed), 2 * frames);
  flushOnly(&phonesBus[0][0], frames);
}

void CQVMixer::finishMaster(float (*masterBus)[2], int frames) {
  multiply_float_vector(&masterBus[0][0], master_.level.load(std::memory_order_relaxed), 2 * frames);
  if (QVAudioSignalSource* fx = masterFx_.load(std::memory_order_acquire)) fx->GetSamples(&masterBus[0][0], frames);
  float sumLeft, sumRight;
  flushAndMeasure(&masterBus[0][0], frames, sumLeft, sumRight);
  masterMeter_.add(sumLeft, sumRight, frames);
  float left = balanceLeft_.load(std::memory_order_relaxed);
  float right = balanceRight_.load(std::memory_order_relaxed);
  if (left != 1.0f)
    for (int f = 0; f < frames; ++f) masterBus[f][0] *= left;
  if (right != 1.0f)
    for (int f = 0; f < frames; ++f) masterBus[f][1] *= right;
}
