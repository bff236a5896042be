// Moves a skin knob or slider as a hardware controller would: the control receives a MIDI
// control change, so its own range mapping (value 0..127 over the control's range) and its
// change handlers run exactly as for a turned knob. Main or render thread, as every caller of
// the node's handlers.
#pragma once

// action: the per-deck action of the control; value: 0..127.
void utilFunc_MoveSlider(int action, int deck, int value);
