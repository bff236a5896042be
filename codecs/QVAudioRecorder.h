// QVAudioRecorder: records interleaved float audio to a file whose type follows its name's
// ending: WAV, AIFF, or MP3 when the MP3 encoder's library was found. Always 44100 Hz, 16-bit,
// mono or stereo as constructed.
//
// Threads. open() and close() run on the main thread. putSamples() has one producer, the
// audio thread. In asynchronous mode it only converts into a preallocated buffer and copies
// into a lock-free single-producer/single-consumer ring: it never allocates, locks, logs,
// waits or touches the file. The "recording" worker drains the ring into the writer 250 ms
// after its last drain, or as soon as the producer finds an eighth of the ring filled: that
// wake-up is a semaphore post, which takes no lock, once per drain at most. So a writer kept
// from running loses nothing until the ring's second, less that eighth, has come in, however
// fast audio arrives. close() stops the intake, waits until the producer has left putSamples,
// joins the worker and drains what is left on the closing thread before the writer completes
// the file, so the end of a recording is never lost. Synchronous mode writes from putSamples
// and is not for the audio thread.
//
// A crash. The file is under its own name from the open, and a WAV or AIFF writer rewrites
// its header's sizes after every write of the drain; a process killed at any moment leaves a
// file that plays up to the last drain, at most a quarter second short.
//
// Errors. A write that fails, a ring that overflowed (the disk stalled for most of a second)
// and a whole drain interval in which no audio arrived latch writeError until the next open or
// close; putSamples then returns 0 so that the caller reports it. The recording itself goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/QVCodecBase.h"

class QVDecoderAiff;
class QVDecoderWav;
class QVEncoderLame;
class QVRingBuffer;
class QVThread;
namespace platform {
class Semaphore;
}

class QVAudioRecorder {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr float kScale = 30000.0f;  // full-scale float becomes 30000, leaving headroom
  static constexpr int kBufferSamples = 88200;
  static constexpr int kQueueBytes = 176400;
  static constexpr int kWakeBytes = kQueueBytes / 8;
  static constexpr int kDrainIntervalMs = 250;

  enum FileKind { kNone = 0, kWav = 1, kAiff = 2, kMp3 = 3, kOgg = 4 };

  QVAudioRecorder(int async, int mono);
  // The MP3 encoder's library is looked for in `lamePaths` instead of the usual places; the
  // worker drains at least every `drainIntervalMs`.
  QVAudioRecorder(int async, int mono, std::vector<std::string> const& lamePaths,
                  int drainIntervalMs = kDrainIntervalMs);
  ~QVAudioRecorder();
  QVAudioRecorder(QVAudioRecorder const&) = delete;
  QVAudioRecorder& operator=(QVAudioRecorder const&) = delete;

  bool open(QVString const& path);
  // Adds `count` interleaved frames; returns `count`, or 0 when not recording or after an error.
  int putSamples(float* frames, int count);
  void close();
  // Time written to the file so far while recording, else 0.
  float getSeconds();
  QVString getFilename() const { return fileName; }
  // Whether names ending in .mp3 are recorded (the MP3 encoder's library was found).
  bool writesMp3() const;

  // The kind a name records as (kNone when refused), given whether MP3 can be encoded.
  static FileKind kindForName(QVString const& path, bool mp3Available);
  // One float sample as written: scaled by kScale, limited to 16 bits, truncated toward zero.
  static int16_t convertSample(float value);

 private:
  // The recording thread's body: drains until close() stops it.
  static bool recording_thread_function(void* recorder);
  void asyncRecordingFunction();
  // One drain of the worker; `woken` when the producer asked for it before the interval ended.
  void drainOnWorker(bool woken);
  void wakeWorkerWhenFilling();
  void writeFrames(int16_t const* samples, int frames);
  // Moves what the ring holds into the writer; returns the frames moved.
  int drainQueue();
  void reportOverflow();

  int fileKind = kNone;
  std::atomic<QVCodecBase*> writer{nullptr};
  std::unique_ptr<QVDecoderWav> wavWriter;
  std::unique_ptr<QVDecoderAiff> aiffWriter;
  std::unique_ptr<QVEncoderLame> mp3Writer;
  TDSPAudioFormat format;
  bool mono;
  int channels;
  bool async;
  std::atomic<bool> recording{false};
  std::atomic<int> writeError{0};
  std::unique_ptr<int16_t[]> convertBuffer;
  std::unique_ptr<int16_t[]> drainBuffer;
  std::unique_ptr<QVRingBuffer> queue;
  std::unique_ptr<platform::Semaphore> wakeWorker;
  std::unique_ptr<QVThread> thread;
  std::atomic<bool> wakeArmed{false};  // the producer may post: the worker has drained since
  std::atomic<bool> stopWorker{false};
  int drainIntervalMs;
  QVString fileName;

  bool swapBytes = false;  // AIFF holds big-endian samples
  std::atomic<bool> producerInside{false};
  std::atomic<bool> queueOverflowed{false};
  bool overflowLogged = false;
  std::atomic<int64_t> framesWritten{0};
};
