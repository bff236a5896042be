// QVArtworkHandover: the one-slot hand-over of decoded cover pixels from the thread that
// decodes them (the main thread, or the per-frame callback) to the render thread that
// uploads them. The slot is a single atomic pointer: offering exchanges the new buffer in
// and frees whatever was still waiting, taking exchanges null in and gives the caller the
// buffer. Each buffer therefore has exactly one owner at any time, so two quick offers, or a
// discard while the render thread uploads, neither leak nor free twice. No lock: the render
// thread never waits.
#pragma once

#include <atomic>
#include <memory>

struct QVArtworkPixels {
  std::unique_ptr<unsigned char[]> bytes;  // R,G,B(,A) rows, red and blue as the texture wants
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
};

class QVArtworkHandover {
 public:
  QVArtworkHandover() = default;
  ~QVArtworkHandover();
  QVArtworkHandover(QVArtworkHandover const&) = delete;
  QVArtworkHandover& operator=(QVArtworkHandover const&) = delete;

  // Any thread: the new pixels replace (and free) any that were not taken yet.
  void offer(std::unique_ptr<QVArtworkPixels> pixels);
  // Render thread: the waiting pixels, now the caller's; null when none wait.
  std::unique_ptr<QVArtworkPixels> take();
  // Any thread: frees the waiting pixels, if any.
  void discard();

 private:
  std::atomic<QVArtworkPixels*> pending_{nullptr};
};
