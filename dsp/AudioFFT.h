// Real-signal FFT of a power-of-two size, for the tempo and beat analysis.
//
// Spectrum layout shared by fft and ifft: re and im each hold N/2 + 1 values, bin k = 0 .. N/2;
// im[0] and im[N/2] are always 0. The forward transform is the plain DFT,
// X[k] = sum in[n] e^(-2 pi i k n / N); the inverse is 1/N times the inverse DFT, so
// ifft(fft(x)) gives x back.
//
// Threads: init plans and allocates (set-up, never the audio thread); fft and ifft neither
// allocate nor lock. One object serves one thread at a time.
#pragma once

#include <cstddef>

#include "platform/dsp/fftw_real_fft.h"

class QVAudioFFTBase {
 public:
  virtual ~QVAudioFFTBase() = default;
  // size a power of two (1 included); 0 releases everything. False when the size is refused,
  // which leaves the object empty: its transforms then do nothing.
  virtual bool init(size_t size) = 0;
  virtual void fft(const float* in, float* re, float* im) = 0;
  virtual void ifft(float* out, const float* re, const float* im) = 0;
};

class QVFFTWAudioFFT final : public QVAudioFFTBase {
 public:
  QVFFTWAudioFFT() = default;
  ~QVFFTWAudioFFT() override;

  bool init(size_t size) override;
  void fft(const float* in, float* re, float* im) override;
  void ifft(float* out, const float* re, const float* im) override;

  size_t getSize() const { return size_; }

  // For a caller that transforms frame after frame without fft's copies: fill inputBuffer()
  // (size floats) and call fftOfInput(), which returns the size/2 + 1 bins interleaved as
  // re, im (the imaginary parts of bin 0 and size/2 are 0). Sizes of at least 2; null otherwise.
  float* inputBuffer() { return size_ >= 2 ? transform_.input() : nullptr; }
  const float* fftOfInput() { return size_ >= 2 ? transform_.forwardInput() : nullptr; }
  // The magnitudes of bins firstBin .. endBin - 1 (size/2 + 1 values, the others stale), at
  // about half the cost of the whole transform.
  const float* magnitudesOfInputBins(size_t firstBin, size_t endBin) {
    return size_ >= 2 ? transform_.forwardInputMagnitudes(firstBin, endBin) : nullptr;
  }

 private:
  size_t size_ = 0;
  int log2Size_ = 0;
  platform_dsp::FftwRealFFT transform_;
};
