// The display routines of the per-frame tick: Afis_TIME brings one deck's controls in line
// with its player every frame and acts on the deck's status codes (track requested, opened,
// failed, loading, analysed); updateTrackInfoGraphics fills the track panel with the row
// under the cursor of the focused list; dB_to_char formats a gain for the mixer actions.
//
// Threads: Afis_TIME and updateTrackInfoGraphics on the render thread inside the tick. What
// would wait or touch files (recording a play, storing the analysis, the "file too big"
// message, reading the panel's row) is handed to the main thread; the panel shows the row on
// a later frame.
#pragma once

void Afis_TIME(int deck);
void updateTrackInfoGraphics();
// "-0.1 dB", "0.0 dB", "- oo" (-38 dB and below); `out` holds at least 16 bytes.
void dB_to_char(float db, char* out);

// Forgets the panel's last list and cursor (tests).
void resetTrackInfoPanel();
