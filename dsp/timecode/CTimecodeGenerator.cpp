#include "dsp/timecode/CTimecodeGenerator.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr long kSpecialBins[CTimecodeGenerator::kSymbols] = {2, 5, 8, 11, 17, 20, 23, 26, 30, 33, 36};
constexpr int kWordBits = 18;
constexpr double kCarrierAmplitude = 0.4;
constexpr double kToneAmplitude = 0.02;

}  // namespace

CTimecodeGenerator::CTimecodeGenerator(double startFrame) : nominalSample_(startFrame * kFrameSamples) {}

uint64_t CTimecodeGenerator::channelWord(int64_t position) {
  uint64_t p = uint64_t(position) & ((uint64_t(1) << (kWordBits - 1)) - 1);
  uint64_t parity = 0;
  for (int i = 0; i < kWordBits - 1; ++i) parity ^= (p >> i) & 1;
  uint64_t word = (p << 1) | parity;
  uint64_t reversed = 0;
  for (int i = 0; i < kWordBits; ++i)
    if ((word >> i) & 1) reversed |= uint64_t(1) << (kWordBits - 1 - i);
  // Interleave: the inverse of sending even bits to the low half and odd bits to the high.
  constexpr int upper = (kWordBits + 1) / 2;
  uint64_t interleaved = 0;
  for (int i = 0; i < kWordBits; ++i) {
    int from = i % 2 == 0 ? i / 2 : upper + i / 2;
    if ((reversed >> from) & 1) interleaved |= uint64_t(1) << i;
  }
  return interleaved;
}

void CTimecodeGenerator::prepareFrame(int64_t frame) {
  preparedFrame_ = frame;
  double I[kSymbols], Q[kSymbols];
  int state = 0;
  code_.EncodeSequence(channelWord(frame), I, Q, state, kWordBits, 2);
  for (int s = 0; s < kSymbols; ++s) {
    symbolPhase_[size_t(kSymbols - 1 - s)] = std::atan2(Q[s], I[s]);
    // A fixed spread of phases over the bins keeps the peaks low; every other frame turns all
    // tones by half a cycle, so a detector window across a frame boundary loses power.
    commonPhase_[size_t(s)] = 2.0 * kPi * s * s / kSymbols + ((frame & 1) ? kPi : 0.0);
  }
}

void CTimecodeGenerator::render(float* left, float* right, long n, double speed, double gain) {
  for (long i = 0; i < n; ++i) {
    double t = nominalSample_;
    int64_t frame = int64_t(std::floor(t / kFrameSamples));
    if (frame != preparedFrame_) prepareFrame(frame);
    double u = t - double(frame) * kFrameSamples;
    double carrier = 2.0 * kPi * 7.0 * t / 256.0;
    double l = kCarrierAmplitude * std::cos(carrier);
    double r = kCarrierAmplitude * std::sin(carrier);
    for (int b = 0; b < kSymbols; ++b) {
      double angle = 2.0 * kPi * double(kSpecialBins[b]) * u / kFrameSamples + commonPhase_[size_t(b)];
      l += kToneAmplitude * std::cos(angle);
      r += kToneAmplitude * std::cos(angle - symbolPhase_[size_t(b)]);
    }
    left[i] = float(l * gain);
    right[i] = float(r * gain);
    nominalSample_ += speed;
  }
}
