// Puts a tempo detector's beats on the attacks they stand for, and reads the tempo from them.
//
// A detector's beat tracker works on a per-hop onset curve (2.27 ms a value) that trails each
// attack by an amount that depends on its shape: a click, a kick, a snare and a swelling chord
// each peak at a different delay. Here every beat is looked for again in the attack envelope
// (AttackEnvelope.h):
// - a sharp attack (drums, clicks: the held peak envelope climbs from 20 % to 80 % within
//   2.5 ms, to at least twice what was there) is placed where its rise starts, beat by beat,
//   once the sharp attacks on one side of it agree with it;
// - a stretch of soft attacks (chords, pads swelling over tens of milliseconds) is placed as a
//   whole by a swell fitted to its envelope averaged in step with the grid its beats form, then
//   moved to where a swell of the shape its sound has (straight, S-shaped, exponential) starts
//   (SwellFit.h). Short tonal attacks that look sharp (chord stabs) are found beat by beat only
//   roughly: where few sharp attacks anchor, a stretch is placed as a soft one.
// Weaker attacks in another phase of the beat between two parts that keep one grid across them
// (the hats of a breakdown whose kick stopped) leave the beats on that grid.
// Beats that find their attack are anchors. Between two anchors the beats are spread evenly
// when the gap holds a whole number of beats, which carries the grid through a breakdown
// without attacks; otherwise the grid is followed from each side while attacks come where beats
// are due (a change of tempo), and the tracker's beats fill what is left. Before the first
// anchor and after the last the grid goes on while attacks come where beats are due. The tempo
// is the slope of a straight line through the anchors when they all lie on one (within a few
// milliseconds): the reading of a steady track, exact to a small fraction of a BPM.
//
// Reentrant; allocates (end of track, never the audio thread).
#pragma once

#include <vector>

class AttackEnvelope;

struct PlacedBeats {
  std::vector<double> frames;  // the attack frame of every beat, ascending
  double bpm = 0.0;            // the tempo of one straight grid through every anchor; 0 when none holds
};

// trackerBeats: the detector's beats as frames, ascending, within a few tens of milliseconds of
// their attacks; bpm: the detector's tempo, the spacing those beats keep. Without any attack in
// the envelope (an envelope that kept nothing) the tracker's beats come back as they are.
PlacedBeats placeBeats(const std::vector<double>& trackerBeats, const AttackEnvelope& envelope, double bpm);
