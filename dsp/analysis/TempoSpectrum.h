// The zero-padded transforms of a track's onset curve that the tempo estimators read: the
// autocorrelation through the power spectrum, and the spectrum itself. The transform's set-up
// and its arrays are kept from call to call and from track to track (they change only with the
// padded size), so that a finish neither sets up a transform nor touches fresh memory.
//
// Two estimators read the same curve at the same padded size (the autocorrelation's padding
// rarely reaches the next power of two): the spectrum of the latest transform is kept, with a
// copy of the values it was made of, and a transform of the same values at the same size gives
// it again without transforming anything.
//
// Threads: owned by one analyser, used by one thread at a time; allocates when the size changes
// (end of track, never the audio thread).
#pragma once

#include "dsp/AudioFFT.h"

#include <vector>

class TempoSpectrum {
 public:
  // The (linear) autocorrelation of n values at lags 0 .. lags-1 into out; lags of n or more,
  // which no product reaches, are exactly 0.
  void autocorrelation(const float* x, int n, float* out, int lags);
  // The spectrum of n values zero-padded to `size` (a power of two of at least n) into re() and
  // im(), size/2 + 1 values each; false (and nothing transformed) when the size is refused.
  bool transform(const float* x, int n, int size);
  const float* re() const { return re_.data(); }
  const float* im() const { return im_.data(); }

 private:
  bool prepare(int size);
  bool holdsSpectrumOf(const float* x, int n) const;

  QVFFTWAudioFFT fft_;
  std::vector<float> buffer_, re_, im_;
  // The values whose spectrum re_ and im_ hold (empty when they hold none), and the power
  // spectrum with its zero imaginary parts for the autocorrelation's inverse transform.
  std::vector<float> source_, power_, zeros_;
};
