#include "dsp/analysis/HalfbandDecimator.h"

#include "platform/dsp/vector_clones.h"

#include <algorithm>
#include <cstring>

namespace {

// A Kaiser-windowed (beta 6) half-band sinc of 31 taps, normalised to unit gain: the taps on
// the even samples (symmetric) and the centre tap, which falls on an odd sample. The taps
// between are 0.
constexpr float kEven[16] = {-0.000315605575f, 0.00176781121f, -0.00520900577f, 0.0119896864f,
                             -0.0242523503f,   0.0465914822f,  -0.0949999614f,  0.314440966f,
                             0.314440966f,     -0.0949999614f, 0.0465914822f,   -0.0242523503f,
                             0.0119896864f,    -0.00520900577f, 0.00176781121f, -0.000315605575f};
constexpr float kCentre = 0.499973955f;

// out[m] = centre x odd[m] + sum over j of kEven[j] x even[m + 15 - j], the taps outermost in:
// eight outputs at a time, each summed in registers in that order, so that the block is read
// once rather than once a tap; the sums are those of one output at a time.
VM_VECTOR_CLONES void filter(const float* __restrict even, const float* __restrict odd, float* __restrict out,
                             int count) {
  using Lanes = float __attribute__((vector_size(32)));
  int m = 0;
  for (; m + 8 <= count; m += 8) {
    Lanes x;
    std::memcpy(&x, odd + m, sizeof x);
    Lanes sum = x * kCentre;
    for (int j = 0; j < 16; ++j) {
      std::memcpy(&x, even + 15 - j + m, sizeof x);
      sum += x * kEven[j];
    }
    std::memcpy(out + m, &sum, sizeof sum);
  }
  for (; m < count; ++m) {
    float sum = kCentre * odd[m];
    for (int j = 0; j < 16; ++j) sum += kEven[j] * even[m + 15 - j];
    out[m] = sum;
  }
}

}  // namespace

HalfbandDecimator::HalfbandDecimator()
    : even_(new float[kEvenTaps - 1 + MAX_BLOCK_SAMPLES / 2 + 1]()),
      oddSamples_(new float[kOddDelay + MAX_BLOCK_SAMPLES / 2 + 1]()) {}

void HalfbandDecimator::reset() {
  std::fill(even_.get(), even_.get() + kEvenTaps - 1, 0.0f);
  std::fill(oddSamples_.get(), oddSamples_.get() + kOddDelay, 0.0f);
  held_ = 0.0f;
  oddPending_ = 0;
}

int HalfbandDecimator::process(const float* in, int count, float* out) {
  if (!in || count <= 0 || count > MAX_BLOCK_SAMPLES) return 0;
  // Split into the even and odd samples of the signal as a whole, after their histories.
  float* even = even_.get() + kEvenTaps - 1;
  float* odd = oddSamples_.get() + kOddDelay;
  int pairs = 0;
  int i = 0;
  if (oddPending_) {
    even[0] = held_;
    odd[0] = in[0];
    pairs = 1;
    i = 1;
  }
  for (; i + 1 < count; i += 2, ++pairs) {
    even[pairs] = in[i];
    odd[pairs] = in[i + 1];
  }
  oddPending_ = i < count ? 1 : 0;
  if (oddPending_) held_ = in[i];
  // Output m stands on even sample m: the even taps reach 15 back, the centre tap the odd
  // sample 8 back (input sample 2 m - 15).
  filter(even - (kEvenTaps - 1), odd - kOddDelay, out, pairs);
  // The last samples become the histories of the next block.
  std::copy(even + pairs - (kEvenTaps - 1), even + pairs, even_.get());
  std::copy(odd + pairs - kOddDelay, odd + pairs, oddSamples_.get());
  return pairs;
}
