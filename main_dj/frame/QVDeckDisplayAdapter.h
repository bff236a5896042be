// What a deck waveform display reads, taken from a deck player: the seam between the skin's
// display (gui_nodes) and the deck (dsp), which know nothing of each other. Render thread;
// readDisplayState only between StartUseDisplayData and StopUseDisplayData, for which time the
// adapter holds the deck's display arrays, so they are neither replaced under the reader nor
// freed. The values come from the frame's copy of the deck (`frame`, which the render thread
// refills before it draws: QVDeckFrameSnapshots.h), not from the deck itself, so the display
// shows the state the rest of the frame shows. The deck and the copy outlive the adapter.
#pragma once

#include <memory>

#include "gui_nodes/QVDeckDisplaySource.h"

class CSoundSource;
struct DeckDisplaySnapshot;
struct TDeckDisplayArrays;

class QVDeckDisplayAdapter : public QVDeckDisplaySource {
 public:
  QVDeckDisplayAdapter(CSoundSource& deck, DeckDisplaySnapshot const& frame) : deck_(deck), frame_(frame) {}

  void StartUseDisplayData() override;
  void StopUseDisplayData() override;
  QVDeckDisplayState readDisplayState() override;

 private:
  CSoundSource& deck_;
  DeckDisplaySnapshot const& frame_;
  std::shared_ptr<TDeckDisplayArrays const> held_;
};
