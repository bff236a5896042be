// The half-wave codes of the simple timecode and the frames they spell. A code is a right-
// channel half-wave's polarity times 100 when it was loud or times 10 when it was quiet. A
// frame is 32 codes: the sync +100 -10 +10 -100, then 28 codes whose even places (0, 2, ...,
// 26) carry position bits 0 to 12 and an odd parity bit (+100 = 1, +10 = 0); the odd places
// are not read. Played backwards the same frame arrives reversed, sync last.
//
// Threads: owned by one CVinylDecode and used only on its audio thread; fixed storage, it
// never allocates.
#pragma once

class CTimecodeFrameReader {
 public:
  // Codes kept before the list starts again from its beginning.
  static constexpr int kCapacity = 400;
  static constexpr int kFrameCodes = 32;

  void clear() { count_ = checked_ = 0; }
  int count() const { return count_; }
  // Appends one code; a full list starts again at its first entry (true when that happened).
  bool append(int code);

  // Looks for one complete frame for the playing direction (1 forwards, -1 backwards, 0 reads
  // nothing). When one is found it sets *position to its value, or -1 when a bit place holds
  // a foreign code or the parity fails, drops the codes up to the frame's end and returns
  // true; otherwise the list is left as it was.
  bool tryDecode(int direction, int* position);

 private:
  bool decodeForward(int* position);
  bool decodeBackward(int* position);
  // The value of the 14 bit codes read from `first` in steps of `step`; -1 when invalid.
  int readBits(int first, int step) const;
  void dropThrough(int end);

  int codes_[kCapacity] = {};
  int count_ = 0;
  // Frame starts already looked at without finding the sync of checkedDirection_: codes are only
  // appended, so the next look starts after them (every code would otherwise be read again for
  // each half-wave).
  int checked_ = 0;
  int checkedDirection_ = 0;
};
