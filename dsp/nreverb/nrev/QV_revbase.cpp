/*
 * Keeps the settings shared by the reverb engines: rate, oversampling, pre-delay, levels and
 * width. Changes of rate or factor go through the virtual setFsFactors, where a derived engine
 * resizes its own lines and this base recomputes the pre-delay. Levels are held both in dB and as
 * linear factors, and each setter updates the pair. The mix gains wet1_ and wet2_ are derived
 * values, refreshed by update_wet whenever the wet level or the width changes.
 */
#include "dsp/nreverb/nrev/QV_revbase.h"

#include <cstdio>
#include <new>

#include "dsp/nreverb/nrev/QV_diag.h"
#include "dsp/nreverb/nrev/QV_utils.h"

QV_revbase::QV_revbase() {
  // Reserving up front lets later pre-delay changes up to kDelayCapacity samples resize these
  // lines without allocating.
  delayL_.reserve(kDelayCapacity);
  delayR_.reserve(kDelayCapacity);
  delayWL_.reserve(kDelayCapacity);
  delayWR_.reserve(kDelayCapacity);
  update_wet();
}

QV_revbase::~QV_revbase() = default;

void QV_revbase::setSampleRate(float rate) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative rates.
  if (!(rate > 0.0f)) return;
  sampleRate_ = rate;
  setFsFactors(sampleRate_, src_.getSRCFactor());
  // Clearing comes after the resize, so samples carried over into the new line sizes are silenced
  // too. setOSFactor and setRSFactor do not consult this flag.
  if (muteOnChange_) mute();
}
float QV_revbase::getSampleRate() const { return sampleRate_; }

void QV_revbase::setOSFactor(long factor, long converter) {
  if (factor < 1) return;
  src_.setSRCFactor(factor, converter);
  setFsFactors(sampleRate_, src_.getSRCFactor());
}
// Goes through the virtual two-argument form, so a derived engine's override also runs for this
// call.
void QV_revbase::setOSFactor(long factor) { setOSFactor(factor, QV_src::kZeroStuffBiquad); }
long QV_revbase::getOSFactor() const { return src_.getSRCFactor(); }

void QV_revbase::setRSFactor(float factor) {
  // The scale does not enter the pre-delay; it matters to engines that use it when sizing their
  // lines.
  rateScale_ = factor;
  setFsFactors(sampleRate_, src_.getSRCFactor());
}
float QV_revbase::getRSFactor() const { return rateScale_; }

void QV_revbase::setInitialDelay(long samples) {
  initialDelay_ = samples;
  preDelay_ = static_cast<float>(samples) * 1000.0f / (sampleRate_ * static_cast<float>(src_.getSRCFactor()));
  // The sign picks the path: a positive count delays the wet signal, a negative one delays the dry
  // signal by its magnitude, so that the reverberation comes first. The other pair is set to 0 and
  // passes straight through.
  if (samples >= 0) {
    QV_diagLine(&diag_, "revbase::setInitialDelay(%ld) delayW(%ld))\n", samples, samples);
    delayL_.setsize(0);
    delayR_.setsize(0);
    delayWL_.setsize(samples);
    delayWR_.setsize(samples);
  } else {
    QV_diagLine(&diag_, "revbase::setInitialDelay(%ld) delayD(%ld))\n", samples, -samples);
    delayL_.setsize(-samples);
    delayR_.setsize(-samples);
    delayWL_.setsize(0);
    delayWR_.setsize(0);
  }
}
long QV_revbase::getInitialDelay() const { return initialDelay_; }

void QV_revbase::setPreDelay(float ms) {
  preDelay_ = ms;
  // The product is truncated to whole samples, and setInitialDelay then stores the time that count
  // really gives. At 44100 Hz and factor 1, 1.5 ms is 66.15 samples, becomes 66 and reads back as
  // about 1.4966 ms.
  setInitialDelay(static_cast<long>(static_cast<float>(src_.getSRCFactor()) * sampleRate_ * ms / 1000.0f));
}
float QV_revbase::getPreDelay() const { return preDelay_; }

long QV_revbase::getLatency() const { return src_.getLatency(); }

void QV_revbase::mute() {
  delayL_.mute();
  delayR_.mute();
  delayWL_.mute();
  delayWR_.mute();
  src_.mute();
  over_.mute();
  under_.mute();
}

void QV_revbase::setwet(float dB) {
  wetDB_ = dB;
  wet_ = static_cast<float>(QV_utils::dB2R(dB));
  update_wet();
}
float QV_revbase::getwet() const { return wetDB_; }
void QV_revbase::setwetr(float factor) {
  wet_ = factor;
  wetDB_ = static_cast<float>(QV_utils::R2dB(factor));
  update_wet();
}
float QV_revbase::getwetr() const { return wet_; }

void QV_revbase::setdry(float dB) {
  dryDB_ = dB;
  dry_ = static_cast<float>(QV_utils::dB2R(dB));
}
float QV_revbase::getdry() const { return dryDB_; }
void QV_revbase::setdryr(float factor) {
  dry_ = factor;
  dryDB_ = static_cast<float>(QV_utils::R2dB(factor));
}
float QV_revbase::getdryr() const { return dry_; }

void QV_revbase::setwidth(float width) {
  width_ = width;
  update_wet();
}
float QV_revbase::getwidth() const { return width_; }

// Only sets the flag; line lengths change at the next sizing.
void QV_revbase::setPrimeMode(bool on) { primeMode_ = on; }
bool QV_revbase::getPrimeMode() const { return primeMode_; }
void QV_revbase::setMuteOnChange(bool on) { muteOnChange_ = on; }
bool QV_revbase::getMuteOnChange() const { return muteOnChange_; }

void QV_revbase::printconfig() {
  std::fprintf(stderr, "*** revbase config ***\n");
  std::fprintf(stderr, "Fs = %f[Hz] X %ld\n", static_cast<double>(sampleRate_), src_.getSRCFactor());
  std::fprintf(stderr, "Wet %f Dry %f Width %f\n", static_cast<double>(wetDB_), static_cast<double>(dryDB_),
               static_cast<double>(width_));
}

void QV_revbase::growWave(long samples) {
  // Buffers only grow: a request that already fits returns without allocating.
  if (samples <= over_.getsize()) return;
  try {
    over_.alloc(samples, 2);
    under_.alloc(samples, 2);
    src_.reserve(samples / src_.getSRCFactor() + 1);
  } catch (std::bad_alloc const&) {
    std::fprintf(stderr, "revbase::growWave(%ld): bad_alloc", samples);
    freeWave();
    throw;
  }
}

void QV_revbase::freeWave() {
  over_.free();
  under_.free();
}

// Splits the wet level between a side's own signal and the opposite one; the two gains add up to
// wet_. Width 1 gives wet_ and 0, width 0 gives half each, and width -1 swaps the sides.
void QV_revbase::update_wet() {
  wet1_ = wet_ * (width_ / 2.0f + 0.5f);
  wet2_ = wet_ * ((1.0f - width_) / 2.0f);
}

void QV_revbase::setFsFactors(float rate, long factor) {
  if (QV_diag::tracing())
    std::fprintf(stderr, "revbase::setFsFactors(%f,%ld)) preDelay=%f\n", static_cast<double>(rate), factor,
                 static_cast<double>(preDelay_));
  // The pre-delay is kept in milliseconds and converted again here from sampleRate_ and the factor
  // in src_, not from the arguments, so callers must store both before calling.
  setPreDelay(preDelay_);
}

long QV_revbase::f_(long n, float x) {
  long const r = static_cast<long>(static_cast<float>(n) * x);
  return r < 1 ? 1 : r;
}

// Different prime lengths share no common divisor, which keeps the echoes of parallel lines from
// falling together regularly.
long QV_revbase::p_(long n, float x) {
  long const r = f_(n, x);
  return primeMode_ ? QV_utils::nextPrime(r) : r;
}
