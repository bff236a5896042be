// What a deck waveform display reads, taken from a deck player: the seam between the skin's
// display (gui_nodes) and the deck (dsp), which know nothing of each other. Render thread;
// readDisplayState only between StartUseDisplayData and StopUseDisplayData, for which time the
// adapter holds the deck's display arrays, so they are neither replaced under the reader nor
// freed. The deck outlives the adapter.
#pragma once

#include <memory>

#include "gui_nodes/QVDeckDisplaySource.h"

class CSoundSource;
struct TDeckDisplayArrays;

class QVDeckDisplayAdapter : public QVDeckDisplaySource {
 public:
  explicit QVDeckDisplayAdapter(CSoundSource& deck) : deck_(deck) {}

  void StartUseDisplayData() override;
  void StopUseDisplayData() override;
  QVDeckDisplayState readDisplayState() override;

 private:
  CSoundSource& deck_;
  std::shared_ptr<TDeckDisplayArrays const> held_;
};
