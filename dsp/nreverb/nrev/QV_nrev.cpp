/*
 * Turns stereo input into a reverberated front pair and an optional rear pair. A block is
 * oversampled if the factor is above 1, then cut into chunks; each chunk is summed to mono, run
 * through both comb banks, diffused by the allpass chains, and finally delayed and mixed with the
 * dry signal frame by frame. The chunk buffers and filter states are members, so one object serves
 * one processing thread at a time. Line sizes follow the sample rate and the factor, and the comb
 * feedbacks follow the line sizes, so every resize ends by recomputing the feedbacks.
 */
#include "dsp/nreverb/nrev/QV_nrev.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "dsp/nreverb/nrev/QV_utils.h"

QV_nrev::QV_nrev() {
  rearWet_ = static_cast<float>(QV_utils::dB2R(rearWetDB_)) * 0.05f;
  delayRL_.setsize(0);
  delayRR_.setsize(0);
  for (auto& c : combL_) c.setdamp(damp_);
  for (auto& c : combR_) c.setdamp(damp_);
  for (auto& a : allpassL_) a.setfeedback(feedback_);
  for (auto& a : allpassR_) a.setfeedback(feedback_);
  // The qualified call names the version that runs anyway during construction, where virtual
  // dispatch does not reach a further derived class. It gives the lines their first real sizes.
  QV_nrev::setFsFactors(sampleRate_, src_.getSRCFactor());
}

QV_nrev::~QV_nrev() = default;

void QV_nrev::setOSFactor(long factor, long converter) {
  if (factor < 1) return;
  // Both converters need the same factor, since the rear pair is converted with the sample count
  // taken from src_. The factor is then read back from src_ for the sizing.
  src_.setSRCFactor(factor, converter);
  srcRear_.setSRCFactor(factor, converter);
  setFsFactors(sampleRate_, src_.getSRCFactor());
}

void QV_nrev::mute() {
  // The base clears the front converter, its buffers and the front delay lines; the rest here is
  // the state this class adds. Sizes and settings stay as they are.
  QV_revbase::mute();
  srcRear_.mute();
  rear_.mute();
  delayRL_.mute();
  delayRR_.mute();
  for (auto& c : combL_) c.mute();
  for (auto& c : combR_) c.mute();
  for (auto& a : allpassL_) a.mute();
  for (auto& a : allpassR_) a.mute();
  dcIn_.mute();
  dcL_.mute();
  dcR_.mute();
  inputState_ = lpL_ = lpR_ = 0.0f;
}

void QV_nrev::setFsFactors(float rate, long factor) {
  QV_revbase::setFsFactors(rate, factor);
  // Ratio of the running rate to the base rate. At 44100 Hz, factor 1 and rateScale_ 1, k is about
  // 1.72: spread becomes 22, the first left comb 2464 samples and the right one 2486, before any
  // prime step.
  float const k = rateScale_ * rate * static_cast<float>(factor) / kBaseRate;
  long const spread = f_(kSpread, k);
  for (int i = 0; i < kCombs; ++i) {
    combL_[i].setsize(p_(combCo[i], k));
    // The sum is already scaled, hence the factor 1.0f; passing it through p_ applies the prime
    // step to the final right-side length.
    combR_[i].setsize(p_(f_(combCo[i], k) + spread, 1.0f));
  }
  for (int i = 0; i < kAllpasses; ++i) {
    allpassL_[i].setsize(p_(allpassCo[i], k));
    allpassR_[i].setsize(p_(f_(allpassCo[i], k) + spread, 1.0f));
  }
  // Must follow the comb sizing, because each feedback is computed from its line's length.
  setroomsize(roomSize_);
  float const oversampled = rate * static_cast<float>(factor);
  dcIn_.setCutOnFreq(dcCutFreq_, oversampled);
  dcL_.setCutOnFreq(dcCutFreq_, oversampled);
  dcR_.setCutOnFreq(dcCutFreq_, oversampled);
}

void QV_nrev::setroomsize(float seconds) {
  roomSize_ = seconds;
  setcombfeedback(seconds * sampleRate_ * static_cast<float>(src_.getSRCFactor()), 1);
}

// rt is the decay time in samples. A signal goes round a line rt / size times in that span, so a
// gain of 10^(-3 size / rt) per pass adds up to 10^-3, which is -60 dB. For 2464 samples and rt
// 44100 the gain is about 0.68. A zero, negative, subnormal, infinite or NaN rt gives 0, leaving a
// single echo per comb.
void QV_nrev::setcombfeedback(float rt, long) {
  bool const usable = std::isnormal(rt) && rt > 0.0f;
  for (int i = 0; i < kCombs; ++i) {
    float gL = 0.0f, gR = 0.0f;
    if (usable) {
      gL = std::pow(10.0f, -3.0f * static_cast<float>(combL_[i].getsize()) / rt);
      gR = std::pow(10.0f, -3.0f * static_cast<float>(combR_[i].getsize()) / rt);
    }
    combL_[i].setfeedback(gL);
    combR_[i].setfeedback(gR);
  }
}

void QV_nrev::setfeedback(float f) {
  feedback_ = f;
  for (auto& a : allpassL_) a.setfeedback(f);
  for (auto& a : allpassR_) a.setfeedback(f);
}

void QV_nrev::setdamp(float d) {
  damp_ = d;
  for (auto& c : combL_) c.setdamp(d);
  for (auto& c : combR_) c.setdamp(d);
}

void QV_nrev::setdamp2(float d) {
  damp2_ = d;
  // The complement keeps the damping low-pass in diffuse at unity gain for DC, whatever d is.
  damp2m_ = 1.0f - d;
}

void QV_nrev::setdamp3(float d) {
  damp3_ = d;
  damp3m_ = 1.0f - d;
}

void QV_nrev::growWave(long samples) {
  // over_ stands for all the buffers in this test, so they have to be allocated together and to
  // the same size.
  if (samples <= over_.getsize()) return;
  try {
    over_.alloc(samples, 2);
    under_.alloc(samples, 2);
    rear_.alloc(samples, 2);
    // The converters are sized in frames at the outer rate: 1024 samples at factor 4 reserve 257.
    src_.reserve(samples / src_.getSRCFactor() + 1);
    srcRear_.reserve(samples / src_.getSRCFactor() + 1);
  } catch (std::bad_alloc const&) {
    std::fprintf(stderr, "nrev::growWave(%ld): bad_alloc", samples);
    freeWave();
    throw;
  }
}

void QV_nrev::freeWave() {
  QV_revbase::freeWave();
  rear_.free();
}

void QV_nrev::printconfig() {
  QV_revbase::printconfig();
  std::fprintf(stderr, "*** NRev config ***\n");
  std::fprintf(stderr, "roomsize %f damp %f damp2 %f damp3 %f\n", static_cast<double>(roomSize_),
               static_cast<double>(damp_), static_cast<double>(damp2_), static_cast<double>(damp3_));
}

void QV_nrev::processreplace(float* inL, float* inR, float* outL, float* outR, long frames) {
  processreplace(inL, inR, outL, outR, nullptr, nullptr, frames);
}

void QV_nrev::processreplace(float* inL, float* inR, float* outL, float* outR, float* outRL, float* outRR,
                             long frames) {
  if (frames <= 0) return;
  long const factor = src_.getSRCFactor();
  long const samples = frames * factor;
  // Allocates when the block is larger than any prepared so far. Calling growWave beforehand with
  // the largest frames * factor keeps this step free of allocation.
  growWave(samples);
  bool const rear = outRL != nullptr && outRR != nullptr;
  if (factor == 1) {
    // Both conversions would copy: run the network straight on the caller's arrays.
    if (rear) processloop4(frames, inL, inR, outL, outR, outRL, outRR);
    else processloop2(frames, inL, inR, outL, outR);
    return;
  }
  src_.usrc(inL, inR, over_.L(), over_.R(), frames);
  if (rear) {
    processloop4(samples, over_.L(), over_.R(), under_.L(), under_.R(), rear_.L(), rear_.R());
    srcRear_.dsrc(rear_.L(), rear_.R(), outRL, outRR, frames);
  } else {
    processloop2(samples, over_.L(), over_.R(), under_.L(), under_.R());
  }
  src_.dsrc(under_.L(), under_.R(), outL, outR, frames);
}

// Advances the DC cut and the filter state, so it must be called exactly once per frame and in
// order.
float QV_nrev::combInput(float l, float r) {
  float const y = dcIn_(l + r);
  inputState_ = QV_utils::undenormal(0.05f * (damp3m_ * y - damp3_ * inputState_));
  return inputState_;
}

void QV_nrev::prefetchLines(long frames) const {
  for (QV_comb const& c : combL_) c.prefetch(frames);
  for (QV_comb const& c : combR_) c.prefetch(frames);
  for (QV_allpass const& a : allpassL_) a.prefetch(frames);
  for (QV_allpass const& a : allpassR_) a.prefetch(frames);
  for (QV_delay const* d : {&delayL_, &delayR_, &delayWL_, &delayWR_, &delayRL_, &delayRR_}) d->prefetch(frames);
}

void QV_nrev::runCombs(float const* inL, float const* inR, long frames) {
  // The left bank's pass also fills combIn_, which the right bank then reads as finished input.
  // The order of the two calls therefore matters, and combInput runs only in the first.
  QV_comb::processBank(combL_, combIn_, sideL_, frames,
                       [this, inL, inR](long i) { combIn_[i] = combInput(inL[i], inR[i]); });
  QV_comb::processBank(combR_, combIn_, sideR_, frames);
}

// Each side's first four sections and its damping, which every output of that side goes
// through. The sides share nothing, so their damping filters run in one loop, the two chains
// overlapping.
void QV_nrev::diffuse(long frames) {
  for (int i = 0; i < 3; ++i) {
    allpassL_[i].processBlock(sideL_, frames);
    allpassR_[i].processBlock(sideR_, frames);
  }
  float lpL = lpL_, lpR = lpR_;
  for (long k = 0; k < frames; ++k) {
    sideL_[k] = lpL = QV_utils::undenormal(damp2_ * lpL + damp2m_ * sideL_[k]);
    sideR_[k] = lpR = QV_utils::undenormal(damp2_ * lpR + damp2m_ * sideR_[k]);
  }
  lpL_ = lpL;
  lpR_ = lpR;
  allpassL_[3].processBlock(sideL_, frames);
  allpassR_[3].processBlock(sideR_, frames);
}

// Chunks are at most kCombChunk long: 600 frames go through as 256, 256 and 88. Sections used only
// by the rear branches are not run here and keep their contents.
void QV_nrev::processloop2(long frames, float* inL, float* inR, float* outL, float* outR) {
  for (long start = 0; start < frames; start += kCombChunk) {
    long const n = std::min(kCombChunk, frames - start);
    prefetchLines(n);
    runCombs(inL + start, inR + start, n);
    diffuse(n);
    allpassL_[5].processBlock(sideL_, n);
    // The right chain ends in the left set's seventh section: the network was tuned that way.
    allpassL_[6].processBlock(sideR_, n);
    for (long k = 0; k < n; ++k) {
      long const i = start + k;
      // Both inputs are read before either output is written, and the combs have already consumed
      // the whole chunk, so the outputs may be the same arrays as the inputs.
      float const l = inL[i], r = inR[i];
      float const wL = delayWL_(dcL_(sideL_[k]));
      float const wR = delayWR_(dcR_(sideR_[k]));
      outL[i] = wet1_ * wL + wet2_ * wR + dry_ * delayL_(l);
      outR[i] = wet1_ * wR + wet2_ * wL + dry_ * delayR_(r);
    }
  }
}

void QV_nrev::processloop4(long frames, float* inL, float* inR, float* outL, float* outR, float* outRL,
                           float* outRR) {
  for (long start = 0; start < frames; start += kCombChunk) {
    long const n = std::min(kCombChunk, frames - start);
    prefetchLines(n);
    runCombs(inL + start, inR + start, n);
    diffuse(n);
    // processBlock works in place, so the rear branch needs its own copy of the diffused signal
    // before section 5 changes sideL_ for the front.
    std::copy_n(sideL_, n, rearL_);
    allpassL_[4].processBlock(rearL_, n);
    allpassL_[7].processBlock(rearL_, n);
    allpassL_[5].processBlock(sideL_, n);
    std::copy_n(sideR_, n, rearR_);
    allpassR_[4].processBlock(rearR_, n);
    allpassL_[8].processBlock(rearR_, n);
    allpassL_[6].processBlock(sideR_, n);
    for (long k = 0; k < n; ++k) {
      long const i = start + k;
      float const l = inL[i], r = inR[i];
      float const wL = delayWL_(dcL_(sideL_[k]));
      float const wR = delayWR_(dcR_(sideR_[k]));
      outL[i] = wet1_ * wL + wet2_ * wR + dry_ * delayL_(l);
      outR[i] = wet1_ * wR + wet2_ * wL + dry_ * delayR_(r);
      // The rear outputs carry only reverberation, scaled by rearWet_; dry level, wet level and
      // width do not affect them.
      outRL[i] = delayRL_(rearL_[k] * rearWet_);
      outRR[i] = delayRR_(rearR_[k] * rearWet_);
    }
  }
}
