// A real-signal FFT of one power-of-two size over FFTW in single precision, unscaled both ways
// (the forward transform is the plain DFT, the inverse is N times the inverse DFT).
//
// Threads: `init` plans and allocates, so it belongs to set-up, never the audio thread. Plans
// are made once per size for the whole process under one lock (FFTW's planner is not
// thread-safe) and then shared: each object runs them on its own aligned scratch arrays with
// FFTW's new-array execute calls, which are thread-safe. One object serves one thread at a
// time; `forward` and `inverse` never allocate or lock.
#pragma once

#include <cstddef>

namespace platform_dsp {

class FftwRealFFT {
 public:
  FftwRealFFT() = default;
  ~FftwRealFFT();
  FftwRealFFT(FftwRealFFT const&) = delete;
  FftwRealFFT& operator=(FftwRealFFT const&) = delete;

  // n a power of two of at least 2; false (and empty) otherwise. Any earlier set-up is released.
  bool init(size_t n);
  void release();
  size_t size() const { return n_; }

  // n real samples in; n/2 + 1 bins out in split real and imaginary arrays.
  void forward(const float* in, float* re, float* im);
  // n/2 + 1 bins in; n real samples out. The imaginary parts of bin 0 and bin n/2 are ignored.
  void inverse(float* out, const float* re, const float* im);

  // For a caller that transforms frame after frame: it fills input() (n floats, aligned) and
  // calls forwardInput(), which returns the n/2 + 1 bins interleaved as re, im. Both arrays
  // stay valid until the next init or release; forward() and inverse() overwrite them.
  float* input() { return real_; }
  const float* forwardInput();
  // The magnitudes |X[k]| of bins firstBin .. endBin - 1 only (n/2 + 1 values, the others
  // stale), through a complex transform of half the size, the split and the magnitudes in one
  // pass of vector code: about half the cost of the whole transform for a caller that needs only
  // part of the spectrum. They take the room of forwardInput()'s bins: each call replaces what
  // the other gave.
  const float* forwardInputMagnitudes(size_t firstBin, size_t endBin);

 private:
  size_t n_ = 0;
  struct Plans const* plans_ = nullptr;
  float* real_ = nullptr;
  float* spectrum_ = nullptr;  // n/2 + 1 interleaved complex values
  float* half_ = nullptr;      // n/2 interleaved complex values: the half-size transform
  bool twiddlesReady_ = false;
  float* mirror_ = nullptr;    // 4 x (n/2 + 1): Z[k] and conj Z[n/2 - k] apart, for forwardInputMagnitudes
  // n/2 + 1 real parts of the twiddles e^(-2 pi i k / n), then (sines_) as many imaginary ones,
  // made by the first forwardInputMagnitudes.
  float* cosines_ = nullptr;
  float* sines_ = nullptr;

  void makeTwiddles();
  // Runs the half-size transform of the input for bins firstBin .. endBin - 1 (endBin cut to
  // n/2 + 1); the bins strictly between 0 and n/2 among them.
  struct Inner {
    size_t from, to;
  };
  Inner halfTransform(size_t firstBin, size_t& endBin);
};

}  // namespace platform_dsp
