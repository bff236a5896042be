// PolyphaseResampler: a stream converter for a fixed rational ratio up/down (44100 to 48000 Hz
// is 160/147), with every phase of its windowed-sinc filter computed once at configure. Each
// output frame is one dot product of a stored phase with the input history, per channel, where
// a general converter interpolates its filter afresh for every frame; for the same stop band
// that is several times cheaper.
//
// Output frame n lies at input time n * down / up, delayed by half the filter; the converter
// writes each frame as soon as the input under its whole filter has arrived, so the stream is
// the same however it is cut into blocks.
//
// Threads: configure on a control thread (it designs the filter and sizes every buffer);
// reset, push and pull on one thread at a time, neither allocating, locking nor logging.
#pragma once

#include <vector>

class PolyphaseResampler {
 public:
  struct Design {
    double passBand = 0.9;      // of the lower rate's Nyquist frequency, passed flat
    double stopDecibels = 120;  // attenuation from that Nyquist frequency up
  };

  // The largest numerator or denominator taken: the filter holds `up` phases.
  static constexpr int kMostPhases = 640;

  // Finds up/down (both at most kMostPhases) equal to ratio within rounding; false when there
  // are none, as for a ratio that is not a quotient of two whole rates.
  static bool rationalFor(double ratio, int& up, int& down);

  // Sized for pushes of at most maxInputFrames. False for a ratio out of range.
  bool configure(int up, int down, int channels, int maxInputFrames, Design design);
  bool isConfigured() const { return up_ > 0; }

  // Forgets the stream: the history is silence.
  void reset();

  // Appends interleaved input frames to the history; returns how many it took (all, unless the
  // history is full because nothing was pulled).
  int push(float const* in, int frames);
  // Writes up to maxFrames interleaved output frames, as many as the history allows.
  int pull(float* out, int maxFrames);

  int taps() const { return taps_; }

 private:
  void design(Design d);
  void keepRows(std::vector<float> const& phases);
  // A phase's row as stored, and whether it is read back to front.
  float const* rowOf(int phase, bool& mirrored) const;
  // Hints the cache with a phase's coefficients. Changes no value.
  void prefetchRow(int phase) const;

  int up_ = 0;
  int down_ = 0;
  int channels_ = 1;
  int taps_ = 0;                // per phase, a multiple of the vector width
  std::vector<float> phases_;   // rows of taps_ coefficients: every phase's, or 0 .. up_ / 2
  bool mirrored_ = false;       // phases above up_ / 2 read their mirror image's row
  std::vector<float> history_;  // per channel, capacity_ frames each
  int capacity_ = 0;
  int have_ = 0;   // frames held in each channel's history
  int start_ = 0;  // first history frame under the next output's filter
  int phase_ = 0;  // the next output's phase, 0 .. up_ - 1
};
