// QVPreviewPlayer: plays a library track on the headphones before it goes to a deck. Its own
// master codec decodes the track on the worker "streamingPreview" (every 300 ms, or when woken)
// into a two-second ring; the mixer reads the ring on the audio thread. Ended events are raised
// on the audio thread as bits and delivered to the application's callback on whichever GUI
// thread polls GetCurrentPos, never on the audio thread. Mix points are stored for automatic
// mixing and used by nothing here.
//
// Threads. OpenFileName, Close and SetPosition (GUI threads) and the streaming step share one
// per-player mutex, so the codec belongs to one thread at a time and a read can never land on
// a newly opened file at the old position. The audio thread never takes it: the ring is the
// lock-free single-producer/single-consumer kind, the state it reads is atomic, and a seek
// reaches it as a flush request that the streaming step carries out. Whoever empties the ring
// first makes the audio thread step aside (closed, or a flush pending) and waits until it has
// left its ring read, which takes at most one block copy.
//
// A second mode keeps time without sound (`timerOnly`): no thread, the position follows a clock
// from the start of play, and the end is reported once.
//
// Ownership: the player owns its codec, ring, buffer and thread; the application owns the
// player and keeps it for the life of the audio engine.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "codecs/QVCodecMakers.h"
#include "common/QVHighPrecisionTimeCounter.h"
#include "common/QVString.h"
#include "dsp/mixer/QVAudioSignalSource.h"

class QVMasterCodec;
class QVRingBuffer;
class QVThread;

class QVPreviewPlayer : public QVAudioSignalSource {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kCodecPlayerIdBase = 40;
  static constexpr int kStepFrames = 44100;     // decoded per streaming step
  static constexpr int kMaxReadFrames = 88200;  // the codec's largest read
  static constexpr int kFrameBytes = 8;         // float stereo
  static constexpr int kRingBytes = 2 * kSampleRate * kFrameBytes;
  static constexpr int kRefillBelowBytes = kSampleRate * kFrameBytes;
  static constexpr int kStreamIntervalMs = 300;
  // A pause is never cut: the next frames of the ring are played fading out over this many
  // frames (the position moves on by them).
  static constexpr int kPauseFadeFrames = 64;

  // Event bits passed to the callback.
  static constexpr int kEventEnded = 1;    // the ring ran dry after the last decoded frame
  static constexpr int kEventNearEnd = 2;  // reserved: nothing asks for a near-end warning

  using EventCallback = std::function<void(int events, int tag, int index)>;

  QVPreviewPlayer(int index, int autoPlay, int timerOnly);
  // Decodes with `makers` instead of the build's decoders, and steps the decoder every
  // `streamIntervalMs` when nothing wakes it sooner.
  QVPreviewPlayer(int index, int autoPlay, int timerOnly, QVCodecMakers const& makers,
                  int streamIntervalMs = kStreamIntervalMs);
  ~QVPreviewPlayer() override;
  QVPreviewPlayer(QVPreviewPlayer const&) = delete;
  QVPreviewPlayer& operator=(QVPreviewPlayer const&) = delete;

  // Installed once, before the first poll.
  void SetEventCallback(EventCallback callback) { onEvent_ = std::move(callback); }

  // 1 opened, or the open track was the one asked for and is now closed; 0 failed.
  int OpenFileName(QVString path);
  void Close();
  void SetPlaying(int on);
  int GetPlaying();
  void SetPosition(int frame);
  // Delivers pending events to the callback on the calling thread, then the position.
  int GetCurrentPos() override;
  int GetCurrentPosNoCallbacks();
  int GetLength() override;
  double GetDuration();
  QVString GetPath();

  // Audio thread.
  void GetSamples(float* samples, int frames) override;
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override { return 0.0f; }
  void BeforeGetSamples(int) override {}

  void SetMixInPoint(double seconds) override;
  void SetMixOutPoint(double seconds) override;
  void SetMixInPointFrames(int frames) override;
  void SetMixOutPointFrames(int frames) override;
  double GetMixInPoint() override { return mixInPoint_.load(std::memory_order_relaxed); }
  double GetMixOutPoint() override { return mixOutPoint_.load(std::memory_order_relaxed); }
  int GetMixInPointFrames() override { return mixInFrames_.load(std::memory_order_relaxed); }
  int GetMixOutPointFrames() override { return mixOutFrames_.load(std::memory_order_relaxed); }

  // The streaming thread's body: one step each run; always true, so it runs until deleted.
  static bool AsyncStreamingFunction(void* player);
  void streamingStep();

 private:
  void closeLocked();
  void setPlayingLocked(int on);
  // Returns once the audio thread is outside its ring read; the caller has already made it
  // step aside.
  void waitForConsumer() const;
  void takeFlushRequest();
  // Audio thread: a silent block that leaves the ring alone, and no fade to come.
  void readSilence(float* out, int frames);
  // Audio thread, while paused: the rest of a pause's fade from the ring, then silence.
  void fadeOutPause(float* out, int frames);
  // The timer-only position; stops at the end and reports whether the end was reached now.
  int timerPosition(bool* endedNow);

  int const playerIndex_;
  int const tag_ = -1;
  int const autoPlay_;
  int const timerOnly_;
  EventCallback onEvent_;

  std::mutex streamLock_;  // never taken by the audio thread
  std::unique_ptr<QVMasterCodec> codec_;
  std::unique_ptr<float[]> readBuffer_;
  std::unique_ptr<QVRingBuffer> ring_;
  QVString path_;                      // under streamLock_
  double duration_ = 0.0;              // under streamLock_
  QVHighPrecisionTimeCounter clock_;  // timer-only mode, under streamLock_

  std::atomic<int> opened_{0};
  std::atomic<int> playing_{0};
  std::atomic<int> length_{0};
  std::atomic<int> readPosition_{0};
  std::atomic<int> playPosition_{0};
  std::atomic<int> pendingEvents_{0};
  std::atomic<bool> flushPending_{false};
  std::atomic<int> flushTarget_{0};
  std::atomic<bool> consumerInside_{false};
  // Audio thread only: the last block played from the ring, and the frames of a pause's fade
  // still to come.
  bool renderedPlaying_ = false;
  int pauseFadeLeft_ = 0;

  std::atomic<double> mixInPoint_{0.0};
  std::atomic<double> mixOutPoint_{-1.0};
  std::atomic<int> mixInFrames_{0};
  std::atomic<int> mixOutFrames_{-1};

  // Last: the thread starts in the constructor and reads everything above.
  std::unique_ptr<QVThread> streamingThread_;
};
