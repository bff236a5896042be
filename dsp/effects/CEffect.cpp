#include "dsp/effects/CEffect.h"

#include <algorithm>
#include <cstring>

#include "platform/dsp/vector_clones.h"

namespace {

using Lanes = float __attribute__((vector_size(32)));

// A mix at rest blends every sample alike: eight at a time, with the same products and sum as
// one at a time.
VM_VECTOR_CLONES void blendAtRest(float* __restrict block, float const* __restrict wetSamples, float wet,
                                  int samples) {
  float const dry = 1.0f - wet;
  int i = 0;
  for (; i + 8 <= samples; i += 8) {
    Lanes b, w;
    std::memcpy(&b, block + i, sizeof b);
    std::memcpy(&w, wetSamples + i, sizeof w);
    Lanes const mixed = wet * w + dry * b;
    std::memcpy(block + i, &mixed, sizeof mixed);
  }
  for (; i < samples; ++i) block[i] = wet * wetSamples[i] + dry * block[i];
}

// Blends `frames` wet frames into the dry ones from frame `first` of the mix's glide. The glide
// is a copy and the arrays are distinct, so nothing is read again after each store.
void blendWet(float (*__restrict block)[2], float const (*__restrict wetFrames)[2], BlockRamp const mix, int first,
              int frames) {
  if (!mix.moving()) {  // then every frame's level is the target, to the bit
    blendAtRest(&block[0][0], &wetFrames[0][0], mix.target(), 2 * frames);
    return;
  }
  for (int i = 0; i < frames; ++i) {
    float const wet = mix.at(first + i);
    float const dry = 1.0f - wet;
    block[i][0] = wet * wetFrames[i][0] + dry * block[i][0];
    block[i][1] = wet * wetFrames[i][1] + dry * block[i][1];
  }
}

}  // namespace

CEffect::CEffect(void* owner, QVAudioSignalSource* source)
    : owner_(owner), scratch_(new float[kMaxEffectFrames][2]()), source_(source) {}

CEffect::~CEffect() = default;

void CEffect::geteffectname(char*) {}
int CEffect::haseditor() { return 0; }
int CEffect::geteditorvisible() { return 0; }
void CEffect::geteditorposition(int& x, int& y) {
  x = 0;
  y = 0;
}
void CEffect::seteditorposition(int, int) {}
void CEffect::edit() {}

void CEffect::start() { running_.store(1, std::memory_order_release); }
void CEffect::stop() { running_.store(0, std::memory_order_release); }
void CEffect::clear() {}

void CEffect::setdrywetmix(float mix) { dryWetMix_.store(mix, std::memory_order_relaxed); }
float CEffect::getdrywetmix() { return dryWetMix_.load(std::memory_order_relaxed); }
int CEffect::allowdrywetmix() { return 1; }

void CEffect::processDryWet(float (*samples)[2], int frames, float bpm) {
  float const wanted = dryWetMix_.load(std::memory_order_relaxed);
  // Above 0.975 counts as fully wet.
  float const target = wanted > 0.975f ? 1.0f : (wanted > 0.0f ? wanted : 0.0f);
  if (!isRunning()) {
    if (target == 0.0f) return;
    start();
    mixRamp_.jumpTo(0.0f);
  } else if (target == 0.0f && mixRamp_.target() == 0.0f) {
    // The last block faded to dry: nothing of the effect is heard any more.
    stop();
    clear();
    return;
  }
  mixRamp_.glideTo(target, frames);
  if (!mixRamp_.moving() && target == 1.0f) {
    process(samples, frames, bpm);
    return;
  }
  // Pieces of at most the scratch size, one after the other: the effect's state carries
  // from piece to piece exactly as it does from block to block.
  for (int done = 0; done < frames;) {
    int const n = std::min(frames - done, kMaxEffectFrames);
    float (*block)[2] = samples + done;
    std::memcpy(scratch_.get(), block, sizeof(float[2]) * static_cast<size_t>(n));
    process(scratch_.get(), n, bpm);
    blendWet(block, scratch_.get(), mixRamp_, done, n);
    done += n;
  }
}

void CEffect::processNormal(float (*samples)[2], int frames, float bpm) {
  if (onByAmount()) {
    if (!isRunning()) start();
    process(samples, frames, bpm);
  } else if (isRunning()) {
    stop();
    clear();
  }
}

int CEffect::getparams() { return 0; }
int CEffect::getparamdetails(int, char*, char*, char*) { return 0; }
int CEffect::getparam(int) { return 0; }
void CEffect::setparam(int, int) {}

void CEffect::callEditorRefreshFromIdle() {}
void CEffect::callEditorSendMouse(int, int) {}
void CEffect::callEditorRefreshRedrawAll() {}

float mapParamToBeats1_2__2(float x) {
  if (x > 0.666f) return 2.0f;
  if (x > 0.333f) return 1.0f;
  return 0.5f;
}

float mapParamToBeats1__16(float x) {
  if (x > 0.8f) return 16.0f;
  if (x > 0.6f) return 8.0f;
  if (x > 0.4f) return 4.0f;
  if (x > 0.2f) return 2.0f;
  return 1.0f;
}

float mapParamToBeats1_4__16(float x) {
  if (x > 0.857f) return 16.0f;
  if (x > 0.714f) return 8.0f;
  if (x > 0.571f) return 4.0f;
  if (x > 0.428f) return 2.0f;
  if (x > 0.285f) return 1.0f;
  if (x > 0.142f) return 0.5f;
  return 0.25f;
}
