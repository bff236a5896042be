// Runs an audio-thread loop while a control thread keeps changing settings, the way a GUI
// turns knobs during playback. Meant to be run under ThreadSanitizer as well as normally.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

// Calls audio(block) for every block on this thread while control(step) runs on another one
// until the blocks are done.
inline void runWithControlThread(int blocks, std::function<void(int)> const& audio,
                                 std::function<void(int)> const& control) {
  std::atomic<bool> done{false};
  std::thread gui([&] {
    for (int step = 0; !done.load(std::memory_order_acquire); ++step) {
      control(step);
      std::this_thread::yield();
    }
  });
  for (int b = 0; b < blocks; ++b) audio(b);
  done.store(true, std::memory_order_release);
  gui.join();
}
