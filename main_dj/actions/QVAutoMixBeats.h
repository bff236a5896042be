// The beat displays of automatic mixing: each deck's beat of the bar and how far apart the two
// decks' beats are, on the skin and to the controllers, and the sync lock that nudges the deck
// away from the crossfader towards the other's beat. Render thread, once a frame, from
// processAutoMix.
#pragma once

// Beat offsets (hundredths of a beat) from which the decks count as out of step.
constexpr int kAutoMixNudgeOffset = 4;

// The phase of deck A's beat less deck B's, as the nearer of the two ways round: -0.5..0.5.
float beatPhaseDifference(float phaseA, float phaseB);

// Shows both decks' beats and, with the sync lock on, bends the deck away from crossfader
// position `crossfader` (0..127) into step. Returns the beat offset in hundredths of a beat,
// 0 unless both decks play and neither is scratched.
int showBeatsAndKeepInStep(int crossfader);
