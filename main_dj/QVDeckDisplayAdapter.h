// What a deck waveform display reads, taken from a deck player: the seam between the skin's
// display (gui_nodes) and the deck (dsp), which know nothing of each other. Render thread;
// readDisplayState only between StartUseDisplayData and StopUseDisplayData, which take the
// deck's display lock. The deck outlives the adapter.
#pragma once

#include "gui_nodes/QVDeckDisplaySource.h"

class CSoundSource;

class QVDeckDisplayAdapter : public QVDeckDisplaySource {
 public:
  explicit QVDeckDisplayAdapter(CSoundSource& deck) : deck_(deck) {}

  void StartUseDisplayData() override;
  void StopUseDisplayData() override;
  QVDeckDisplayState readDisplayState() override;

 private:
  CSoundSource& deck_;
};
