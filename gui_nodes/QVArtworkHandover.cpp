/*
 * Every hand-over is one atomic exchange whose acquire-release order makes the offering thread's
 * pixel writes visible to whichever thread then reads or deletes them.
 */
#include "gui_nodes/QVArtworkHandover.h"

QVArtworkHandover::~QVArtworkHandover() { discard(); }

void QVArtworkHandover::offer(std::unique_ptr<QVArtworkPixels> pixels) {
  delete pending_.exchange(pixels.release(), std::memory_order_acq_rel);
}

std::unique_ptr<QVArtworkPixels> QVArtworkHandover::take() {
  return std::unique_ptr<QVArtworkPixels>(pending_.exchange(nullptr, std::memory_order_acq_rel));
}

void QVArtworkHandover::discard() { delete pending_.exchange(nullptr, std::memory_order_acq_rel); }
