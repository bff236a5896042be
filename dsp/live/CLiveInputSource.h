// CLiveInputSource: a mixer source fed from device input channels. The audio output copies the
// routed input pair into its buffer in every input callback; GetSamples hands that buffer on.
// A live input may be tied to a deck: with timecode control on, it decodes a timecode signal
// from its input, steers the deck's speed, play state and position, and hands on the deck's
// audio instead of the raw input. Nothing in the application switches timecode control on yet.
//
// Threads: construction and destruction on the main thread, before the device opens and after
// it closes. The input buffer is written by the audio output's input callback and read by
// GetSamples in the output callback of the same device, both on the audio I/O thread, so it
// needs no lock. The timecode settings are atomics a control thread may change at any time.
// Ownership: the application owns the live input; the tied deck is a plain pointer.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "dsp/mixer/QVAudioSignalSource.h"
#include "dsp/timecode/MPVT2.h"

class CVinylDecode;
class QVTimecodeDeck;

class CLiveInputSource : public QVAudioSignalSource {
 public:
  static constexpr int kMinBufferFrames = 4410;
  // The simple decoder counts positions in blocks of this many frames.
  static constexpr int kSimpleBlockFrames = 4480;
  // Timecode-vinyl positions per second, for type 1 and for type 2.
  static constexpr double kVinylUnitsPerSecond = 86.1328125;
  static constexpr double kVinylUnitsPerSecondType2 = 172.265625;
  // Positions past this many seconds are counted from it (the record's second section).
  static constexpr double kVinylSectionSeconds = 760.9;
  // A decoded position closer than this to the deck's own is not a needle drop.
  static constexpr double kJumpSeconds = 0.05;
  // Below this mean signal level the record counts as stopped.
  static constexpr double kMinLevel = 0.025;

  CLiveInputSource(QVAudioSignalSource* deck, int blockFrames);
  ~CLiveInputSource() override;
  CLiveInputSource(CLiveInputSource const&) = delete;
  CLiveInputSource& operator=(CLiveInputSource const&) = delete;

  void UpdateMasterTempoStateFromOriginalSource();

  void GetSamples(float* samples, int frames) override;
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override;
  int GetCurrentPos() override;
  int GetLength() override;
  void BeforeGetSamples(int pass) override;

  // The interleaved stereo buffer the audio output fills; inputBufferFrames() frames long.
  float* inputBuffer() { return buffer_.data(); }
  int inputBufferFrames() const { return bufferFrames_; }

  // Timecode settings (no setting of the application reaches them yet). Type 0 or below
  // selects the simple decoder, 1 and up the timecode-vinyl decoder (2: double position rate).
  void SetTimecodeControl(int on) { timecodeOn_.store(on, std::memory_order_relaxed); }
  void SetTimecodeType(int type) { timecodeType_.store(type, std::memory_order_relaxed); }
  void SetKeepPosition(int on) { keepPosition_.store(on, std::memory_order_relaxed); }
  int timecodeType() const { return timecodeType_.load(std::memory_order_relaxed); }
  int keyLockState() const { return keyLock_.load(std::memory_order_relaxed); }

 private:
  // Each returns the speed the deck should play at.
  double followSimpleTimecode(float* block, int frames);
  double followVinylTimecode(int frames, int type);
  void moveDeckTo(double frames);

  std::atomic<int> timecodeType_{1};
  std::atomic<int> timecodeOn_{0};
  int lastAbsoluteBlock_ = 0;  // audio thread
  std::atomic<int> keyLock_{0};
  std::atomic<int> keepPosition_{0};
  QVAudioSignalSource* deck_;
  QVTimecodeDeck* deckControl_;
  std::unique_ptr<CVinylDecode> simpleDecoder_;
  MPVT2Handle vinylDecoder_ = nullptr;
  int bufferFrames_;
  std::vector<float> buffer_;
  // Work space of the timecode-vinyl path, sized with the buffer.
  std::vector<float> left_, right_;
  std::vector<double> hopSpeeds_, hopLevels_, hopPositions_;
};
