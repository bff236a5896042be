// SincStreamResampler: a fixed-ratio stream converter on a band-limited (sinc) filter, for a
// stream cut into blocks whose input and output frame counts the caller chooses. A ratio of two
// whole rates (every pair of device rates) goes through our own polyphase filter, whose phases
// are computed once; any other ratio, and the best quality, whose filter would be too long to
// store per phase, through libsamplerate's converter.
// Each call takes a block of input and writes exactly the output frames asked for: the caller
// keeps its two counts in the long-run ratio (an integer frame clock does), and a short queue
// of converted frames, kept a few frames ahead at reset, absorbs the converter's frame-to-frame
// rounding so that no block ever comes up short.
//
// A stream that has been exactly silent for longer than the converter and the queue remember
// converts to exact silence: the converter then rests, writing zeros, and starts afresh (as
// after a reset) with the first sound, which costs nothing audible (the new start lies within
// a frame of where the running converter would have put it) and saves its whole cost while a
// device input or the engine is silent.
//
// Threads: configure (and the destructor) on a control thread: it creates the converter state
// and sizes every buffer. reset and process on one thread at a time, usually the audio thread;
// neither allocates, locks nor logs.
#pragma once

#include <memory>
#include <vector>

#include "dsp/PolyphaseResampler.h"

struct SRC_STATE_tag;  // libsamplerate's converter state

class SincStreamResampler {
 public:
  enum class Quality { Fastest, Medium, Best };

  // Converted frames kept queued ahead of demand after a reset.
  static constexpr int kQueueMarginFrames = 8;

  SincStreamResampler();
  ~SincStreamResampler();
  SincStreamResampler(SincStreamResampler const&) = delete;
  SincStreamResampler& operator=(SincStreamResampler const&) = delete;

  // ratio = output rate / input rate. Sized for blocks of at most maxInputFrames in and
  // maxOutputFrames out. False (and logged) when the ratio is out of range or the converter
  // cannot be made; process then writes silence.
  bool configure(double ratio, int channels, int maxInputFrames, int maxOutputFrames, Quality quality);
  bool isConfigured() const { return state_ != nullptr || polyphase_.isConfigured(); }

  // Forgets the stream: the next block starts from silence, with the queue primed.
  void reset();

  // Converts inFrames interleaved frames (at most maxInputFrames) and writes exactly outFrames
  // (at most maxOutputFrames) to out.
  void process(float const* in, int inFrames, float* out, int outFrames);

 private:
  void feed(float const* in, int frames);
  void take(float* out, int frames);
  void prime();
  bool isSilent(float const* in, int frames) const;

  struct StateDeleter {
    void operator()(SRC_STATE_tag* state) const;
  };
  std::unique_ptr<SRC_STATE_tag, StateDeleter> state_;  // any other ratio
  PolyphaseResampler polyphase_;                        // a ratio of two whole rates
  double ratio_ = 1.0;
  int channels_ = 1;
  int maxInputFrames_ = 0;
  int maxOutputFrames_ = 0;
  std::vector<float> queue_;  // converted frames not yet taken, interleaved
  int queuedFrames_ = 0;
  int queueCapacityFrames_ = 0;
  std::vector<float> silence_;  // input for priming
  long silentInputFrames_ = 0;  // exactly silent input frames fed since the last sound
  long restAfterFrames_ = 0;    // ... after which the converter's output is exact silence
  bool resting_ = false;
};
