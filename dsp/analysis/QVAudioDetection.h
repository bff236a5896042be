// The common base of the two track analysers (tempo and beats, loudness, key).
//
// One analysis is one pass over a whole 44.1 kHz track: `resetAndStartProcessing` with the
// track length, `process` for every decoded block (at most one second, 44100 frames, in any
// order), then `detectAudioFeatures` once, then the getters. Per-hop arrays (onset, envelope,
// beat marks) hold one value per 100 input frames, 441 per second; index i stands for frame
// 100 i. They belong to the caller, who zero-fills them; the analyser writes into them but
// never allocates per block.
//
// Each block's mono mixdown also goes into an attack envelope (AttackEnvelope.h) kept for the
// finish, where the detector's beats are put on the attacks they stand for (BeatPlacement.h).
//
// The tempo and envelope work on the mono mixdown; the loudness is measured on both channels
// of a stereo block, as its standard defines it (the mid of a wide mix reads up to 3 dB
// quiet), and digital silence is no measurement (isAutoGainValid stays false).
//
// Threads: no lock. One thread drives an analysis at a time; the deck feeds blocks from its
// streaming thread and finishes on its analysis thread only after every block was processed.
#pragma once

#include "dsp/analysis/AttackEnvelope.h"
#include "dsp/analysis/PerceptualGain.h"

#include <memory>
#include <vector>

class KeyDetector;

class QVAudioDetection {
 public:
  static constexpr int MAX_BLOCK_FRAMES = 44100;
  static constexpr int MAX_MIXDOWN_CHANNELS = 8;
  static constexpr int FRAMES_PER_HOP = 100;
  static constexpr int HOPS_PER_SECOND = 441;
  static constexpr int KEY_NAME_BYTES = 64;

  // The older detector when useOldDetection is set, else the current one. The caller owns the
  // result and sets its mark values (55 and 65) before the first analysis.
  static QVAudioDetection* create(bool smoothRMS, bool useOldDetection);

  explicit QVAudioDetection(bool smoothRMS);
  virtual ~QVAudioDetection();
  QVAudioDetection(QVAudioDetection const&) = delete;
  QVAudioDetection& operator=(QVAudioDetection const&) = delete;

  virtual void resetForBpmSuggested() {}
  // keyFrames < 0 means totalFrames; 0 switches key detection off.
  virtual void resetAndStartProcessing(int totalFrames, int keyFrames);
  // One block of interleaved samples; onsetOut, secondOut and envelopeOut point at this
  // block's place in the caller's arrays (envelopeOut may be null). Blocks longer than
  // MAX_BLOCK_FRAMES are ignored whole.
  virtual void process(float* samples, int frames, int channels, float* onsetOut, float* secondOut,
                       float* envelopeOut, int keyBlock);
  virtual void process(short* samples, int frames, int channels, float* onsetOut, float* secondOut,
                       float* envelopeOut, int keyBlock);
  virtual void setMarkValues(float first, float second);
  // Takes the beat marks out of values: the larger mark first, then the smaller one.
  virtual void clearMarkedBeats(float* values, int count);
  // Finishes the analysis: normalises the envelope to 0.9, takes the auto gain and the key, and
  // lets the detector find the tempo and write its marks. bpmMode -1 searches 76 to 150 BPM,
  // -2 56 to 100, -3 101 to 195, any other value m from m - 1 to m + 1. Returns non-zero.
  virtual int detectAudioFeatures(float* onset, float* second, float* envelope, int count, int bpmMode,
                                  float* marks);
  // dB; 0 when no gain was taken by the latest finish. Check isAutoGainValid before storing it.
  virtual float getAutoGain();
  // The gain to store with the track: getAutoGain, lowered where the gain a deck applies from
  // it would lift the track's peak over full scale (AutoGainHeadroom.h).
  float getStoredAutoGain();
  // The largest sample magnitude processed since the reset (full scale 1).
  float getPeak() const { return peak16 / 32768.0f; }
  virtual void getPitchKeyName(char* out);
  virtual float getAverageBPM() = 0;
  virtual float getBPM(int framePosition) = 0;

  // True only when the latest finish measured the loudness: it was the first finish after a
  // reset, blocks had been processed, and they held enough audio for one loudness window. A
  // gain that is not valid must never be stored as a track's loudness (it is not 0 dB).
  bool isAutoGainValid() const { return autoGainValid; }

  int featuresProcessed = 0;

 protected:
  virtual void processForRMS(float* mono, int frames, float* envelopeOut);
  virtual void processForOtherAudioFeatures(float* mono, int frames, int keyBlock);
  virtual void resetInternal() = 0;
  virtual void processInternal(float* mono, int frames, float* onsetOut, float* secondOut) = 0;
  virtual int detectAudioFeaturesInternal(float* onset, float* second, int count, int bpmMode,
                                          float* marks) = 0;

  // The tracker's beats (hop indices, ascending, at the tempo `bpm`) put on the attacks they
  // stand for: the placed beats as hop indices within [0, count), ascending. When they keep one
  // straight grid, `bpm` becomes its tempo: the tracker's tempo, read exactly. Only during
  // detectAudioFeaturesInternal.
  std::vector<int> placeOnAttacks(const std::vector<int>& trackerHops, int count, float& bpm) const;

  float firstMarkValue = 0.0f;
  float secondMarkValue = 0.0f;
  float* monoBuffer = nullptr;  // MAX_BLOCK_FRAMES floats, 16-byte aligned
  float* workBuffer = nullptr;  // MAX_BLOCK_FRAMES floats for the older detector's band filter
  bool smoothRMS;
  float rmsState = 0.0f;
  float autoGain = 0.0f;
  int gainAnalysisEnabled = 1;
  int featuresDetected = 0;
  PerceptualGain gainAnalysis;
  char keyName[KEY_NAME_BYTES] = {};
  int keyDetectionEnabled = 0;
  int keyDetected = 0;
  std::unique_ptr<KeyDetector> keyDetector;
  int totalFrames = 0;
  int keyFrames = 0;

 private:
  // The stages after the mixdown, shared by both sample formats.
  void runBlockStages(int frames, float* onsetOut, float* secondOut, float* envelopeOut, int keyBlock);
  void finishKey();

  bool autoGainValid = false;
  // The fine level of the blocks of this analysis, laid out by hop when it finishes.
  AttackEnvelope attacks;
  float peak16 = 0.0f;  // in the 16-bit range the loudness is measured in
  // A stereo block's channels in the 16-bit range (MAX_BLOCK_FRAMES floats each): the loudness
  // is measured on both, as its standard defines it, rather than on the mono mixdown.
  float* gainLeft = nullptr;
  float* gainRight = nullptr;
  bool stereoBlock = false;
};
