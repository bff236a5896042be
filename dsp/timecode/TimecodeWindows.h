// The periodic Hann windows of 128 and 256 points the timecode decoder shares, built once for
// the process, and the detectors' modulator pairs derived from the 128-point one.
#pragma once

namespace timecodewindows {

// (1 - cos(2 pi i / N)) / 2 for N = 128 and 256; built on first use under std::call_once.
const float* hann128();
const float* hann256();

// cos and sin(2 pi bin i / 128) x hann128(i) / 128, into two arrays of 128.
void modulatorPair(long bin, float* cosMod, float* sinMod);

}  // namespace timecodewindows
