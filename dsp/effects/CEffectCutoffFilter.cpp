/*
 * Turns a type, an amount and a resonance into the corner, direction and Q of one CIIRFilter and
 * runs it over the block in place. setparam only stores a number and raises changed_; the next
 * process call takes the flag and has applyChange work out the corner through cornerFor.
 * getparamdetails asks cornerFor as well, so the caption and the filter share one calculation.
 */
#include "dsp/effects/CEffectCutoffFilter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Frequencies are steps of 1.106 on a log scale: k + 99 steps for the low-pass (k < 0),
// k + 34 for the high-pass (k > 0).
float stepHz(int exponent) { return std::pow(1.106f, static_cast<float>(exponent)); }

}  // namespace

CEffectCutoffFilter::CEffectCutoffFilter(void* owner, QVAudioSignalSource* source) : CEffect(owner, source) {
  // Going through setparam raises changed_, so the first process call sets the filter up. Type 0
  // at 500 is off, and resonance 100 gives a Q of 0.707.
  setparam(10, 0);
  setparam(0, 500);
  setparam(1, 100);
}

void CEffectCutoffFilter::start() {
  clear();
  CEffect::start();
}

void CEffectCutoffFilter::clear() { requestStateReset(); }

int CEffectCutoffFilter::getparam(int parameter) {
  switch (parameter) {
    case 0: return amount_.load(std::memory_order_relaxed);
    case 1: return resonance_.load(std::memory_order_relaxed);
    case 10: return type_.load(std::memory_order_relaxed);
    default: return 0;
  }
}

void CEffectCutoffFilter::setparam(int parameter, int value) {
  switch (parameter) {
    case 0: amount_.store(value, std::memory_order_relaxed); break;
    case 1: resonance_.store(value, std::memory_order_relaxed); break;
    case 10: type_.store(value, std::memory_order_relaxed); break;
    default: return;
  }
  // Raised after the value is stored: the release pairs with the exchange in process, so a block
  // that sees the flag also sees the value.
  changed_.store(true, std::memory_order_release);
}

void CEffectCutoffFilter::frequencyText(float hz, char* value, char* unit) {
  unit[0] = '\0';
  if (hz == -1.0f) {
    std::strcpy(value, "OFF");
  } else if (hz < 1000.0f) {
    std::snprintf(value, 16, "%d", static_cast<int>(hz));
    std::strcpy(unit, "Hz");
  } else {
    // Whole kHz and the first decimal, cut rather than rounded.
    int const whole = static_cast<int>(hz);
    std::snprintf(value, 16, "%d.%d", whole / 1000, whole % 1000 / 100);
    std::strcpy(unit, "kHz");
  }
}

int CEffectCutoffFilter::getparamdetails(int parameter, char* name, char* value, char* unit) {
  if (name == nullptr || value == nullptr || unit == nullptr) return 0;
  name[0] = value[0] = unit[0] = '\0';
  switch (parameter) {
    case 0: {
      std::strcpy(name, "Frequency");
      float const hz = onByAmount() ? cornerFor(type_.load(std::memory_order_relaxed),
                                                amount_.load(std::memory_order_relaxed)).hz
                                    : -1.0f;
      frequencyText(hz, value, unit);
      return 1;
    }
    case 1:
      std::strcpy(name, "Resonance");
      std::strcpy(unit, "%");
      return 1;
    case 10: {
      std::strcpy(name, "Type");
      int const type = type_.load(std::memory_order_relaxed);
      std::strcpy(value, type == 1 ? "LP" : type == 2 ? "HP" : "LP & HP");
      return 1;
    }
    default:
      return 0;
  }
}

CEffectCutoffFilter::Corner CEffectCutoffFilter::cornerFor(int type, int amount) {
  float const x = static_cast<float>(amount) / 1000.0f;
  Corner const off{-1.0f, -1};
  auto lowPass = [](int k) { return Corner{stepHz(k + 99), 1}; };
  auto highPass = [](int k) { return Corner{stepHz(k + 34), 0}; };
  switch (type) {
    case 0: {
      // k runs from -64 to 63. Amounts 500 to 507 give k = 0, the off zone: 500 comes to 63.5,
      // which the default rounding to even takes to 64. Amount 0 gives k = -64, a low-pass at step
      // 35 (about 34 Hz); 1000 gives k = 63, a high-pass at step 97 (about 17.5 kHz).
      int const k = static_cast<int>(lrintf(x * 127.0f)) - 64;
      return k < 0 ? lowPass(k) : k > 0 ? highPass(k) : off;
    }
    case 1: {
      // Amounts up to 7 round to k = 0 and stay off; 1000 reaches the same 34 Hz as the left end
      // of type 0.
      int const k = static_cast<int>(lrintf(x * -64.0f));
      return k < 0 ? lowPass(k) : off;
    }
    case 2: {
      int const k = static_cast<int>(lrintf(x * 63.0f));
      return k > 0 ? highPass(k) : off;
    }
    default:
      return Corner{1000.0f, 1};
  }
}

void CEffectCutoffFilter::applyChange() {
  Corner const corner = cornerFor(type_.load(std::memory_order_relaxed), amount_.load(std::memory_order_relaxed));
  // Off keeps the direction the filter had.
  int const lowpass = corner.lowpass >= 0 ? corner.lowpass : direction_.load(std::memory_order_relaxed);
  // Q runs from 0.207 at resonance 0 to 5.207 at 1000.
  float const q = static_cast<float>(resonance_.load(std::memory_order_relaxed)) / 1000.0f * 5.0f + 0.207f;
  frequency_.store(corner.hz, std::memory_order_relaxed);
  direction_.store(lowpass, std::memory_order_relaxed);
  filter_.change_frequency(corner.hz, lowpass, q);
}

void CEffectCutoffFilter::process(float (*samples)[2], int frames, float) {
  if (takeStateResetRequest()) filter_.clear();
  // Done before the isRunning test, so a stopped effect still takes new settings. The flag drops
  // before applyChange reads them: a store that lands in between raises it again for the next
  // block.
  if (changed_.exchange(false, std::memory_order_acq_rel)) applyChange();
  if (!isRunning() || frames <= 0) return;
  filter_.process_CutOff_Filter(reinterpret_cast<float (*)[2205][2]>(samples), frames * 4);
}
