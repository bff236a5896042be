/*
 * Collects half-wave codes and searches them for a whole frame in the playing direction. append
 * adds a code; tryDecode picks the forward or backward search, which looks for the sync, reads the
 * bits from the sync outwards and removes the used codes. checked_ remembers how far the search
 * got, so whatever moves or drops codes must reset it.
 */
#include "dsp/timecode/CTimecodeFrameReader.h"

namespace {

constexpr int kLoud = 100;
constexpr int kQuiet = 10;
constexpr int kSyncForward[4] = {kLoud, -kQuiet, kQuiet, -kLoud};
constexpr int kSyncBackward[4] = {-kLoud, kQuiet, -kQuiet, kLoud};
constexpr int kPositionBits = 13;
constexpr int kBitCodes = kPositionBits + 1;

bool matches(int const* codes, int const (&pattern)[4]) {
  for (int k = 0; k < 4; ++k)
    if (codes[k] != pattern[k]) return false;
  return true;
}

}  // namespace

bool CTimecodeFrameReader::append(int code) {
  bool const wrapped = count_ >= kCapacity;
  // The old codes are given up together, so a frame only partly received at this moment is lost.
  if (wrapped) count_ = checked_ = 0;
  codes_[count_++] = code;
  return wrapped;
}

bool CTimecodeFrameReader::tryDecode(int direction, int* position) {
  // A start rejected for one direction's sync may still match the other's, so a change of
  // direction searches the kept codes again.
  if (direction != checkedDirection_) checked_ = 0;
  checkedDirection_ = direction;
  if (direction > 0) return decodeForward(position);
  if (direction < 0) return decodeBackward(position);
  return false;
}

// Position 7 has three ones, so its parity bit must be 1 to make four; position 5 has two and
// needs 0.
int CTimecodeFrameReader::readBits(int first, int step) const {
  int value = 0;
  int ones = 0;
  for (int b = 0; b < kBitCodes; ++b) {
    int const code = codes_[first + b * step];
    if (code != kLoud && code != kQuiet) return -1;
    if (code != kLoud) continue;
    ++ones;
    if (b < kPositionBits) value |= 1 << b;
  }
  // The parity bit makes the count of ones, itself included, even.
  return ones % 2 == 0 ? value : -1;
}

bool CTimecodeFrameReader::decodeForward(int* position) {
  for (int i = checked_; i + kFrameCodes <= count_; ++i) {
    if (!matches(&codes_[i], kSyncForward)) continue;
    *position = readBits(i + 4, 2);
    // Forwards the frame is read as soon as it is whole: nothing after it is kept.
    count_ = checked_ = 0;
    return true;
  }
  // The first start not yet tried: with 40 codes, starts 0 to 8 were examined and 9 must wait for
  // code 41.
  checked_ = count_ >= kFrameCodes ? count_ - kFrameCodes + 1 : 0;
  return false;
}

bool CTimecodeFrameReader::decodeBackward(int* position) {
  if (count_ < kFrameCodes + 1) return false;
  for (int i = checked_; i + kFrameCodes <= count_; ++i) {
    // The sync fills the last four places, i + 28 to i + 31, so bit 0 lies just before it at i +
    // 27 and the later bits run down to i + 1.
    if (!matches(&codes_[i + kFrameCodes - 4], kSyncBackward)) continue;
    *position = readBits(i + kFrameCodes - 5, -2);
    dropThrough(i + kFrameCodes);
    return true;
  }
  checked_ = count_ - kFrameCodes + 1;
  return false;
}

// Copying upwards in place works because kept never exceeds k. The remaining codes get new
// indexes, so the search restarts at 0.
void CTimecodeFrameReader::dropThrough(int end) {
  int kept = 0;
  for (int k = end; k < count_; ++k) codes_[kept++] = codes_[k];
  count_ = kept;
  checked_ = 0;
}
