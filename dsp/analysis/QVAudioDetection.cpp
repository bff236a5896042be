/*
 * Turns each decoded block into a mono mixdown, plus separate 16-bit-range channels for stereo,
 * and runs it through the envelope, attack, tempo and loudness/key stages in turn. The finish then
 * reads the gain and the key once, gathers the attacks and hands over to the derived detector,
 * which can call back to have its beats moved onto those attacks. The stages share one mono buffer
 * that the last of them rescales in place, so their order matters. A reset must come before a
 * track's first block, and the getters report what the latest finish left behind.
 */
#include "dsp/analysis/QVAudioDetection.h"

#include "dsp/AnalysisKernels.h"
#include "dsp/VectorHelpers.h"
#include "dsp/analysis/AutoGainHeadroom.h"
#include "dsp/analysis/BeatPlacement.h"
#include "dsp/analysis/KeyDetector.h"
#include "dsp/analysis/QVAudioDetectionTevuk.h"
#include "dsp/analysis/QVAudioDetectionTevukNew2.h"
#include "dsp/base/PitchKeyNames.h"
#include "platform/dsp/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

// Mixdown factors by channel count (index 1 .. 8). They are fixed constants rather than
// 1/channels so that the float and 16-bit paths keep their established levels.
constexpr float kFloatMixdown[QVAudioDetection::MAX_MIXDOWN_CHANNELS + 1] = {
    0.0f, 1.0f, 0.5f, 0.33334f, 0.25f, 0.2f, 0.16667f, 0.14286f, 0.125f};
// Each factor also brings 16-bit samples to full scale 1: 1.526e-5 is about 0.5 / 32768, so a
// stereo frame of 16384 and 0 gives a mono value of about 0.25.
constexpr float kShortMixdown[QVAudioDetection::MAX_MIXDOWN_CHANNELS + 1] = {
    0.0f, 3.052e-5f, 1.526e-5f, 1.018e-5f, 7.63e-6f, 6.11e-6f, 5.09e-6f, 4.36e-6f, 3.82e-6f};

template <typename Sample>
void mixDown(const Sample* samples, int frames, int channels, const float* factors, float* mono) {
  // An unsupported channel count yields silence instead of the previous block's leftovers, and the
  // block still passes through the later stages, so its hops are written.
  if (channels < 1 || channels > QVAudioDetection::MAX_MIXDOWN_CHANNELS) {
    std::memset(mono, 0, sizeof(float) * static_cast<size_t>(frames));
    return;
  }
  float const factor = factors[channels];
  for (int i = 0; i < frames; ++i) {
    const Sample* frame = samples + static_cast<size_t>(i) * channels;
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += static_cast<float>(frame[c]);
    mono[i] = sum * factor;
  }
}

// A stereo block's mono mixdown and, for the loudness measurement, its two channels apart in the
// 16-bit range (the loudness weighs the channels' powers, which the mid of a wide mix
// understates by up to 3 dB): one pass over the block, each value as mixDown gives it.
template <typename Sample>
VM_VECTOR_CLONES void splitStereo(const Sample* __restrict samples, int frames, float factor, float scale,
                                  float* __restrict mono, float* __restrict left, float* __restrict right) {
  for (int i = 0; i < frames; ++i) {
    float const l = static_cast<float>(samples[2 * i]), r = static_cast<float>(samples[2 * i + 1]);
    mono[i] = (l + r) * factor;
    left[i] = l * scale;
    right[i] = r * scale;
  }
}

// How far the grid through the placed beats may move a tracker's tempo, as a share of it.
constexpr double kSteadyTempoReach = 0.005;

// Fixed at the largest block process accepts, so no block needs a new allocation. Each result must
// be released with free_a, as the destructor does.
float* allocateBlock() {
  auto* p = static_cast<float*>(malloc_a(sizeof(float) * QVAudioDetection::MAX_BLOCK_FRAMES, true));
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

QVAudioDetection* QVAudioDetection::create(bool smoothRMS, bool useOldDetection) {
  if (useOldDetection) return new QVAudioDetectionTevuk(smoothRMS);
  return new QVAudioDetectionTevukNew2(smoothRMS);
}

QVAudioDetection::QVAudioDetection(bool smoothRMS)
    : monoBuffer(allocateBlock()),
      workBuffer(allocateBlock()),
      smoothRMS(smoothRMS),
      keyDetector(new KeyDetector()),
      gainLeft(allocateBlock()),
      gainRight(allocateBlock()) {
  gainAnalysis.InitGainAnalysis(44100);
}

QVAudioDetection::~QVAudioDetection() {
  free_a(monoBuffer);
  free_a(workBuffer);
  free_a(gainLeft);
  free_a(gainRight);
}

// Must run before the first block of each track: peak, smoothing state, gain and key would
// otherwise carry over from the last one. resetInternal comes last, so the derived detector sees
// the new lengths and the cleared state.
void QVAudioDetection::resetAndStartProcessing(int totalFrames_, int keyFrames_) {
  if (keyFrames_ < 0) keyFrames_ = totalFrames_;
  keyDetectionEnabled = keyFrames_ > 0 ? 1 : 0;
  totalFrames = totalFrames_;
  keyFrames = keyFrames_;
  rmsState = 0.0f;
  featuresProcessed = 0;
  autoGain = 0.0f;
  autoGainValid = false;
  peak16 = 0.0f;
  gainAnalysis.InitGainAnalysis(44100);
  featuresDetected = 0;
  keyDetected = 0;
  keyName[0] = '\0';
  if (keyDetectionEnabled) keyDetector->startProcessing(keyFrames, 44100);
  attacks.reset(totalFrames);
  resetInternal();
}

// processForOtherAudioFeatures has to stay last because it may multiply monoBuffer by 32768 in
// place; the envelope, attack and tempo stages before it read the mixdown at full scale 1.
void QVAudioDetection::runBlockStages(int frames, float* onsetOut, float* secondOut, float* envelopeOut,
                                      int keyBlock) {
  processForRMS(monoBuffer, frames, envelopeOut);
  attacks.addBlock(monoBuffer, frames, onsetOut);
  processInternal(monoBuffer, frames, onsetOut, secondOut);
  processForOtherAudioFeatures(monoBuffer, frames, keyBlock);
}

void QVAudioDetection::process(float* samples, int frames, int channels, float* onsetOut, float* secondOut,
                               float* envelopeOut, int keyBlock) {
  // The frame limit keeps the mixdown inside buffers of MAX_BLOCK_FRAMES floats. A rejected block
  // changes no state at all.
  if (!samples || frames < 0 || frames > MAX_BLOCK_FRAMES) return;
  // Remembered in a member because processForOtherAudioFeatures is not given the channel count,
  // yet must choose between the two channels and the mono mixdown.
  stereoBlock = channels == 2;
  if (stereoBlock) splitStereo(samples, frames, kFloatMixdown[2], 32768.0f, monoBuffer, gainLeft, gainRight);
  else mixDown(samples, frames, channels, kFloatMixdown, monoBuffer);
  runBlockStages(frames, onsetOut, secondOut, envelopeOut, keyBlock);
}

void QVAudioDetection::process(short* samples, int frames, int channels, float* onsetOut, float* secondOut,
                               float* envelopeOut, int keyBlock) {
  if (!samples || frames < 0 || frames > MAX_BLOCK_FRAMES) return;
  stereoBlock = channels == 2;
  if (stereoBlock) splitStereo(samples, frames, kShortMixdown[2], 1.0f, monoBuffer, gainLeft, gainRight);
  else mixDown(samples, frames, channels, kShortMixdown, monoBuffer);
  runBlockStages(frames, onsetOut, secondOut, envelopeOut, keyBlock);
}

void QVAudioDetection::setMarkValues(float first, float second) {
  firstMarkValue = first;
  secondMarkValue = second;
}

void QVAudioDetection::clearMarkedBeats(float* values, int count) {
  if (!values) return;
  // Taking the larger mark first undoes a value that carries both. With marks 55 and 65, 120.3
  // becomes 55.3 and then 0.3, while 65.3 becomes 0.3 at once and 55.3 only at the second test.
  // Unmarked values must lie below the smaller mark, or they would be reduced too.
  float const larger = firstMarkValue > secondMarkValue ? firstMarkValue : secondMarkValue;
  float const smaller = firstMarkValue > secondMarkValue ? secondMarkValue : firstMarkValue;
  for (int i = 0; i < count; ++i) {
    if (values[i] >= larger) values[i] -= larger;
    if (values[i] >= smaller) values[i] -= smaller;
  }
}

void QVAudioDetection::processForRMS(float* mono, int frames, float* envelopeOut) {
  if (!mono || !envelopeOut || frames < FRAMES_PER_HOP) return;
  // Only whole hops are measured: 250 frames give two values, and the last 50 frames enter neither
  // this block's envelope nor the next one's.
  int const groups = frames / FRAMES_PER_HOP;
  for (int g = 0; g < groups; ++g) {
    const float* group = mono + g * FRAMES_PER_HOP;
    float sum = 0.0f;
    for (int i = 0; i < FRAMES_PER_HOP; ++i) sum += group[i] * group[i];
    float value = std::sqrt(sum / FRAMES_PER_HOP);
    if (smoothRMS) {
      // A one-pole smoother whose state lasts across blocks: after silence, a steady level of 1.0
      // reads 0.05, then 0.0975, and climbs on towards 1.0.
      value = 0.05f * value + 0.95f * rmsState;
      rmsState = value;
    }
    envelopeOut[g] = value;
  }
}

void QVAudioDetection::processForOtherAudioFeatures(float* mono, int frames, int keyBlock) {
  featuresProcessed = 1;
  if (!gainAnalysisEnabled && !keyDetectionEnabled) return;
  // The loudness reference method and the key detector both expect the 16-bit range; a stereo
  // block's loudness reads its channels, which are in that range already.
  bool const keyStage = keyBlock && keyDetectionEnabled;
  if (!stereoBlock || keyStage) multiply_float_vector(mono, 32768.0f, frames);
  if (gainAnalysisEnabled) {
    auto const count = static_cast<unsigned long>(frames);
    if (stereoBlock) {
      gainAnalysis.AnalyzeSamples(gainLeft, gainRight, count, 2);
      // The peak is taken per channel because opposite channels cancel in the mixdown: 1.0 and
      // -1.0 give a mono value of 0 but a peak of 32768.
      peak16 = std::max({peak16, maxAbs(gainLeft, frames), maxAbs(gainRight, frames)});
    } else {
      // Mono blocks and those with more than two channels are both measured here, on the mixdown,
      // as a single channel.
      gainAnalysis.AnalyzeSamples(mono, nullptr, count, 1);
      peak16 = std::max(peak16, maxAbs(mono, frames));
    }
  }
  if (keyStage) keyDetector->processFloat(mono, frames, 1);
}

int QVAudioDetection::detectAudioFeatures(float* onset, float* second, float* envelope, int count, int bpmMode,
                                          float* marks) {
  if (count < 0) count = 0;
  if (envelope) normalize_float_vector(envelope, count, 0.9f);

  autoGain = 0.0f;
  autoGainValid = false;
  // GetTitleGain starts a new title, so a second finish without a reset would read an empty one.
  // It skips this step instead and leaves the gain at 0 and not valid, whereas the key name from
  // the first finish is kept.
  if (gainAnalysisEnabled && featuresProcessed && !featuresDetected) {
    autoGain = gainAnalysis.GetTitleGain();
    // A marker for too little audio or silence stays in autoGain, so the flag is what tells it
    // from a real gain.
    autoGainValid = PerceptualGain::isMeasuredGain(autoGain) && std::isfinite(autoGain);
  }
  if (keyDetectionEnabled && featuresProcessed && !keyDetected) finishKey();
  featuresDetected = 1;
  keyDetected = 1;
  // Has to precede the detector's own finish, since placeOnAttacks reads the gathered attacks from
  // within it.
  attacks.gather(onset, count);
  return detectAudioFeaturesInternal(onset, second, count, bpmMode, marks);
}

std::vector<int> QVAudioDetection::placeOnAttacks(const std::vector<int>& trackerHops, int count, float& bpm) const {
  std::vector<double> tracker;
  tracker.reserve(trackerHops.size());
  for (int h : trackerHops) tracker.push_back(static_cast<double>(h) * FRAMES_PER_HOP);
  PlacedBeats const placed = placeBeats(tracker, attacks, bpm);
  // The grid refines the tracker's tempo; it never moves it further than the tracker's own
  // rounding could have (half a hop in a beat of 176 hops at 150 BPM).
  if (placed.bpm > 0.0 && std::fabs(placed.bpm - bpm) <= kSteadyTempoReach * bpm) bpm = static_cast<float>(placed.bpm);
  std::vector<int> hops;
  hops.reserve(placed.frames.size());
  for (double frame : placed.frames) {
    auto const h = static_cast<int>(std::lround(frame / FRAMES_PER_HOP));
    // Rounding can put two close beats on one hop, for example frames 4460 and 4540 both on hop
    // 45. Only the first is kept, so the result rises strictly and stays inside the caller's
    // arrays.
    if (h >= 0 && h < count && (hops.empty() || h > hops.back())) hops.push_back(h);
  }
  return hops;
}

void QVAudioDetection::finishKey() {
  std::string found;
  keyName[0] = '\0';
  if (!keyDetector->finishProcessingAndGetKey(found, false)) return;
  // Stored in the one naming every reader understands; a name no table knows stays empty
  // rather than becoming the blank of key index 0.
  int const index = getPitchKeyIndex(found.c_str());
  if (index == 0) return;
  char name[16];
  getPitchKeyNameForUI(index, name, false, false);
  // strncpy fills the rest of the buffer with zeros, so getPitchKeyName copies out no remains of
  // an earlier name.
  std::strncpy(keyName, name, KEY_NAME_BYTES - 1);
  keyName[KEY_NAME_BYTES - 1] = '\0';
}

float QVAudioDetection::getAutoGain() { return autoGain; }

float QVAudioDetection::getStoredAutoGain() {
  float const gain = getAutoGain();
  // Only a measured gain is limited by the peak; a marker or the 0 of a skipped measurement passes
  // through unchanged.
  return isAutoGainValid() ? headroomLimitedAutoGain(gain, getPeak()) : gain;
}

void QVAudioDetection::getPitchKeyName(char* out) {
  if (!out) return;
  // Copies the full KEY_NAME_BYTES whatever the name's length, so the caller's buffer must hold 64
  // bytes.
  std::memcpy(out, keyName, KEY_NAME_BYTES);
}
