/*
 * These functions turn the trellis decoder's raw word into a position. unpackWord undoes the
 * enabled bit codings in a fixed order, and acceptWord weighs the result by its metric and by
 * recent positions held in positionMedian_.
 */
#include <cmath>

#include "dsp/timecode/CVinylDemodDecode.h"

void CVinylDemodDecode::bit_reverse(int64_t* words, long count, long width) {
  for (long w = 0; w < count; ++w) {
    int64_t out = 0;
    for (long i = 0; i < width; ++i)
      if ((words[w] >> i) & 1) out |= int64_t(1) << (width - 1 - i);
    words[w] = out;
  }
}

// Even bits go to the low half, odd bits above them. With width 5, upper is 3: bits 0, 2, 4 land
// on 0, 1, 2 and bits 1, 3 on 3, 4.
void CVinylDemodDecode::bit_deinterleave(int64_t* words, long count, long width) {
  long upper = (width + 1) / 2;
  for (long w = 0; w < count; ++w) {
    int64_t out = 0;
    for (long i = 0; i < width; ++i)
      if ((words[w] >> i) & 1) out |= int64_t(1) << (i % 2 == 0 ? i / 2 : upper + i / 2);
    words[w] = out;
  }
}

void CVinylDemodDecode::bit_parity_check(const int64_t* words, int64_t* parity, long count, long width) {
  for (long w = 0; w < count; ++w) {
    int64_t p = words[w] & 1;
    for (long i = 1; i < width; ++i) p ^= (words[w] >> i) & 1;
    parity[w] = p;
  }
}

int64_t CVinylDemodDecode::unpackWord(int64_t word, bool& parityAgrees) const {
  // Shifting by 63 or more would overflow the signed mask.
  int64_t mask = bitWidth_ >= 63 ? -1 : (int64_t(1) << bitWidth_) - 1;
  word &= mask;
  if (bitXor_) word = ~word & mask;
  if (bitInterleaved_) bit_deinterleave(&word, 1, bitWidth_);
  if (bitReversed_) bit_reverse(&word, 1, bitWidth_);
  parityAgrees = true;
  if (parityCheck_) {
    int64_t parity = 0;
    bit_parity_check(&word, &parity, 1, bitWidth_);
    parityAgrees = parity == 0;
    // Bit 0 takes part in the parity and is then dropped, even on a mismatch: 1011 has odd parity
    // and becomes 101.
    word >>= 1;
  }
  return word;
}

bool CVinylDemodDecode::acceptWord(int64_t word, double metric, bool parityAgrees, double phase, bool forwards) {
  // Word 100 with phase 0.25 gives 101.25 forwards and 99.75 backwards.
  double candidate = forwards ? double(word) + 1.0 + phase : double(word) - phase;
  if (parityAgrees && metric <= limits_[0]) {
    lastPosition_ = candidate;
    positionMedian_.filter(candidate);
    return true;
  }
  if (parityAgrees && metric <= limits_[1]) {
    double median = positionMedian_.filter(candidate);
    if (positionMedian_.filled() < 3) return false;
    // A doubtful word counts only once the median has three entries; a candidate more than 4 away
    // yields to the median.
    lastPosition_ = std::fabs(candidate - median) <= 4.0 ? candidate : median;
    return true;
  }
  positionMedian_.clear();
  return false;
}
