// The display routines of the per-frame tick: Afis_TIME brings one deck's controls in line
// with its player every frame and acts on the deck's status codes (track requested, opened,
// failed, loading, analysed); updateTrackInfoGraphics fills the track panel with the row
// under the cursor of the focused list.
//
// Threads: Afis_TIME and updateTrackInfoGraphics on the render thread inside the tick. What
// would wait or touch files (recording a play, storing the analysis, the "file too big"
// message, reading the panel's row) is handed to the main thread; the panel shows the row on
// a later frame.
#pragma once

void Afis_TIME(int deck);
void updateTrackInfoGraphics();

// Forgets the panel's last list and cursor (tests).
void resetTrackInfoPanel();
