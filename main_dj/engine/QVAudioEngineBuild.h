// QVAudioEngineBuild: the audio engine built on a thread of its own. Its buffers, filter
// tables and timecode decoders take a fifth of a second of CPU to make; start-up starts the
// build as soon as the main window exists and takes the engine when the settings replay needs
// it, so the main thread brings the window up meanwhile instead.
//
// Threads: made, taken and destroyed on the main thread. The build thread only runs the
// engine's constructor; take() joins it, and from then on the engine belongs to the caller
// (the main thread, as every engine does). An engine never taken is deleted by the destructor,
// after the join, on the thread that destroys the build.
#pragma once

#include <memory>
#include <thread>

#include "common/QVString.h"

class QVAudioEngine;

class QVAudioEngineBuild {
 public:
  QVAudioEngineBuild(QVString const& appDataFolder, void* mainWindow);
  ~QVAudioEngineBuild();
  QVAudioEngineBuild(QVAudioEngineBuild const&) = delete;
  QVAudioEngineBuild& operator=(QVAudioEngineBuild const&) = delete;

  // Waits for the build to end and hands the engine over; null on every later call.
  std::unique_ptr<QVAudioEngine> take();

 private:
  std::unique_ptr<QVAudioEngine> engine_;
  std::thread thread_;
};
