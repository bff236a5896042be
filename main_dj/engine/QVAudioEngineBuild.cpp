/*
 * Runs the engine's constructor on a worker thread and hands over the result after joining it.
 */
#include "main_dj/engine/QVAudioEngineBuild.h"

#include "common/ThreadFunctions.h"
#include "main_dj/engine/QVAudioEngine.h"

// engine_ is declared before thread_, so it exists before the thread can write to it. The folder
// is captured by value because the caller's string may be gone by then.
QVAudioEngineBuild::QVAudioEngineBuild(QVString const& appDataFolder, void* mainWindow)
    : thread_([this, appDataFolder, mainWindow] {
        setThreadName("engineBuild");
        engine_ = std::make_unique<QVAudioEngine>(appDataFolder, mainWindow);
      }) {}

QVAudioEngineBuild::~QVAudioEngineBuild() { take().reset(); }

std::unique_ptr<QVAudioEngine> QVAudioEngineBuild::take() {
  if (thread_.joinable()) thread_.join();
  return std::move(engine_);
}
