// QVVideoRecorder: records the video output with its sound into an MP4 file. The render
// thread hands it every second composed frame (it is the video passes' frame sink) and the
// recording tap on the audio output every block of the master mix; a writer thread encodes
// them (QVVideoFileEncoder) into a file that gets its name only when the recording closes.
//
// Threads: start(), close() and abandon() on the main thread; putVideoFrame() on the render
// thread (never waits: a full queue drops the frame and counts it); putAudioSamples() on the
// audio callback thread (never locks or allocates: an unlocked ring, all or nothing).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/QVHighPrecisionTimeCounter.h"
#include "common/QVLockFreeQueue.h"
#include "codecs/videorecorder/QVVideoFrameSink.h"

class QVRingBuffer;
class QVThread;
class QVVideoFileEncoder;

class QVVideoRecorder : public QVVideoFrameSink {
 public:
  static constexpr int kQueueFrames = 192;
  static constexpr int kAudioRingBytes = 352800;
  static constexpr int kDefaultWidth = 960;
  static constexpr int kDefaultHeight = 540;
  static constexpr int kMinimumSize = 100;
  static constexpr double kFps = 30.0;
  static constexpr int kWriterIntervalMs = 5;

  QVVideoRecorder();
  ~QVVideoRecorder() override;  // closes a running recording
  QVVideoRecorder(QVVideoRecorder const&) = delete;
  QVVideoRecorder& operator=(QVVideoRecorder const&) = delete;

  virtual char const* getCodecName() const { return "ffmpeg-video"; }

  // Begins a recording into `fileName` (a running one is closed first). The file is opened
  // when the first frame gives its size.
  bool start(std::string const& fileName);
  bool isRecording() override { return recording_.load(std::memory_order_acquire); }

  // Takes the pixels (R,G,B,A, bottom row first when flipped) in every case: a refused frame
  // is freed at once. A negative size stands for the default size; 99 or less is refused.
  void putVideoFrame(std::unique_ptr<uint8_t[]> pixels, int width, int height, int flipped) override;
  // The same with the frame's time given (seconds since the recording's first frame).
  void putVideoFrameAt(std::unique_ptr<uint8_t[]> pixels, int width, int height, bool flipped, double seconds);
  // Interleaved stereo frames at 44100 Hz.
  void putAudioSamples(float const* frames, int count);

  // Ends the recording: what is queued is written, the file finished and renamed into
  // place. True when a whole file was written.
  bool close();
  // Ends the recording and drops its file.
  void abandon();

  float getSeconds() const { return static_cast<float>(framesRecorded_.load() / kFps); }
  int framesDropped() const { return framesDropped_.load(); }
  // Frames waiting for the writer.
  int framesQueued() const { return queued_.load(); }

  // Test seam: false records MPEG-4 Visual as when libx264 is missing.
  void allowH264(bool allow) { allowH264_ = allow; }
  // Test seam: while held, the writer thread takes nothing from the queue.
  void holdWriter(bool hold) { writerHeld_.store(hold); }

 private:
  struct Frame;
  static bool writerStep(void* self);
  bool stopFeeding();
  void writeQueued();
  void writeFrame(Frame& frame);
  void writeSound();
  void discardQueued();
  void discardSound();

  std::atomic<bool> recording_{false};
  std::atomic<int> queued_{0};
  std::atomic<int> framesRecorded_{0};
  std::atomic<int> framesDropped_{0};
  std::atomic<int> session_{0};
  int timedSession_ = -1;  // render thread: the session frameTimer_ was started in
  QVHighPrecisionTimeCounter frameTimer_;
  QVLockFreeQueue<Frame*> frameQueue_;
  std::unique_ptr<QVRingBuffer> audioRing_;
  std::unique_ptr<QVVideoFileEncoder> encoder_;  // writer thread while recording
  std::unique_ptr<QVThread> writerThread_;
  std::string fileName_;
  bool encoderFailed_ = false;
  bool allowH264_ = true;
  std::atomic<bool> writerHeld_{false};
};
