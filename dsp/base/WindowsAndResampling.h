// Window functions, frame-count conversion between rates and linear resampling. Reentrant.
#pragma once

enum TWindowFunctions : int {
  kWindowTriangular = 1,
  kWindowHamming = 2,
  kWindowHann = 3,
  kWindowBlackman = 4,
};

// Multiplies v[0..n-1] in place by the window; unknown kinds and n < 1 do nothing.
void DoWindowFunc(TWindowFunctions type, int n, float* v);

// round(frames * toRate / fromRate); 0 when any argument is 0 or less.
int CalculateDestinationSamples(double fromRate, double frames, double toRate);

// Linear resampling of interleaved frames; the last output frame is the last source frame.
// Reads only src[0 .. srcFrames*channels-1]. Nothing when any count is below 1.
void ResampleFloatSamples(float* src, int srcFrames, float* dst, int dstFrames, int channels);

// Linear resampling of one channel by the ratio srcLength / dstLength into dst[0..count-1].
void resample_mono_floats(int srcLength, int dstLength, int count, float* src, float* dst);
