/*
 * Keeps the per-frame hook in an atomic, so setting it on one thread publishes it to the thread
 * that runs frames.
 */
#include "main_dj/QVMainFrame.h"

void QVMainFrame::setFrameCallback(TFrameCallback callback) { frameCallback_.store(callback, std::memory_order_release); }

// One load into a local: a hook cleared between the test and the call cannot be called as null.
void QVMainFrame::runFrameCallback(double dt) {
  if (TFrameCallback const callback = frameCallback_.load(std::memory_order_acquire)) callback(dt);
}
