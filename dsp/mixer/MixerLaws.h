// The level laws of the mixer as plain functions: fader, master/monitor/microphone level,
// crossfader sides and the headphone cue/program knob. All levels are linear factors; an
// attenuation at or below -318.8 dB gives 0.
#pragma once

namespace mixerlaws {

constexpr float kSilenceDb = -320.0f;
constexpr float kCutDb = -318.8f;
constexpr double kLawRange = 91.0;  // the curves span 91^... - 1 dB

// k for n positions: 91^(1/(n-1)).
double curveConstant(int positions);

// Channel and cue faders: 0 at position 0, 1 at n-1, -(k^(n-1-p) - 1) dB between.
float faderLevel(int position, int positions, double k);

// Master, monitor and microphone: the fader curve plus a gain in dB.
float positionAndGainLevel(int position, int positions, double k, float gainDb);

// One crossfader side (0: full at position 0; 1: full at the far end), start point s >= 0
// (or -1 for a hard cut at half way), k' = 91^(1/(m-1-s)).
float crossfaderLevel(int side, int position, int positions, int start, double kPrime);

// 10^(-(k'^a - 1)/20), 0 once k'^a - 1 reaches 318.8: the cue knob and cue crossfader curve.
float cueCurve(double kPrime, int exponent);

}  // namespace mixerlaws
