// The older tempo and beat detector (the decks' default). Its onset curve is the envelope of the
// audio band-limited to 132..215 Hz (the kick drum), its mean magnitude over every 100 samples. The tempo comes
// from a time-domain autocorrelation over whole BPM values and then over whole beat lengths;
// the beats are found by walking peak to peak forwards and backwards from the loudest point,
// which also refines the tempo. The chains' beats are then put on their attacks
// (QVAudioDetection::placeOnAttacks), which also reads a steady track's tempo exactly. Marks
// added to the caller's array: 55 at a beat, 65 where a beat chain broke off (75 is recognised
// when stripping but never written).
//
// Threads: as QVAudioDetection. The band filters' states carry over from block to block; every
// track starts them from silence.
#pragma once

#include "dsp/analysis/QVAudioDetection.h"
#include "dsp/filters/CIIRFilter.h"

class QVAudioDetectionTevuk : public QVAudioDetection {
 public:
  static constexpr int FILTER_RUN_SAMPLES = 8820;

  explicit QVAudioDetectionTevuk(bool smoothRMS);

  float getAverageBPM() override { return averageBPM; }
  float getBPM(int) override { return averageBPM; }

  // The tempo pipeline over the n-value envelope; w holds n + 1 zeroed values. Writes marks
  // and returns the tempo (-1 or 0 when none).
  float ProcessBpm(int n, float* onset, float* w, int seconds, int bpmMode, float* marks);

  // The beat chains of [start, end) of v (n values) at `tempo`, recursing into the parts
  // before and after a break. tempoOut takes the refined tempo of the outermost chains.
  void MarkBeatOffsets(const float* v, int n, float tempo, int start, int end, float& tempoOut, float* marks);

  struct Chain {
    float score = 0.0f;
    float tempo = -1.0f;  // 26460 / the re-estimated beat length, after more than 20 beats
    int stop = -1;        // where a marked chain broke off, or -1
  };
  // One chain from `from` towards `end` (forwards) or down to `end` (backwards). With marking
  // it adds 55 at the beats it passes and 65 where it breaks off after 4 hits and 4 misses.
  Chain GetBeatOffsetEstimation(const float* v, int n, float tempo, float from, int end, float vmax, bool marking,
                                float* marks);
  Chain GetBeatOffsetEstimationReverse(const float* v, int n, float tempo, float from, int end, float vmax,
                                       bool marking, float* marks);

  double beatEstimateSum = 0.0;
  int beatEstimateCount = 0;

 protected:
  void resetInternal() override;
  void processInternal(float* mono, int frames, float* onsetOut, float* secondOut) override;
  int detectAudioFeaturesInternal(float* onset, float* second, int count, int bpmMode, float* marks) override;

 private:
  Chain walkChain(const float* v, int n, float tempo, float from, int end, float vmax, bool marking, float* marks,
                  int direction);

  CIIRFilter bandLowPass;
  CIIRFilter bandHighPass;
  float averageBPM = 0.0f;
};

// Moves every mark (an entry above 50) `delay` values earlier, rounded to the nearest entry;
// the entry it leaves keeps its own value without the mark. With a curve, a mark on a peak of
// it moves by `delay` from where the peak lies between entries (parabolic interpolation).
void shiftMarksEarlier(float* marks, int n, float delay, const float* curve = nullptr);

// Where the peak of |curve| at entry i lies between entries, -0.5 to 0.5; 0 when i is no peak.
float peakOffset(const float* curve, int n, int i);

// The beat length (in hops, between whole hops, within [shortest, longest]) at which the
// autocorrelation of w (n values, the first `length` of them at lag 0) peaks over `multiple`
// beats; `beatLength` is the whole length found before.
double exactBeatLength(float* w, int n, int length, int beatLength, int multiple, double shortest, double longest);

// Takes a beat or break mark off one entry: 55, 65 or 75 for a value strictly inside
// 50..60, 60..70 or 70..80.
void stripBeatMark(float& value);
