// What the audio output needs of the recorder that writes its master mix to a file. The
// application's recorder (stereo, asynchronous: the audio thread only converts and queues) is
// made by makeMasterRecorder; tests may hand the audio output a stand-in through the same calls.
//
// Threads: open, close and getSeconds on the main thread; putSamples on the audio I/O thread,
// where it never allocates, locks, logs or touches the file.
#pragma once

#include <memory>

#include "common/QVString.h"

class QVMasterRecorder {
 public:
  virtual ~QVMasterRecorder() = default;
  virtual bool open(QVString const& path) = 0;
  // Returns `count`, or 0 when not recording or once a write error has been latched.
  virtual int putSamples(float* frames, int count) = 0;
  virtual void close() = 0;
  virtual float getSeconds() = 0;
  // Whether a name ending in .mp3 records MP3 (the encoder's library was found).
  virtual bool writesMp3() const { return false; }
};

std::unique_ptr<QVMasterRecorder> makeMasterRecorder();
