// Tempo arithmetic and the small kernels of the tempo and beat analysis. Reentrant.
#pragma once

// Frames per beat at `bpm`, and back.
float BPMToBeatSize(float bpm, float rate);
float BeatSizeToBPM(float beatSize, float rate);

// The largest value below 50 in v[start .. end-1] and its index (the first of equal maxima);
// max = 0 and index = start when no value is above 0.
void FindMaxElement(float* v, int start, int end, float& max, int& index);

// The largest magnitude of x[0 .. count-1]; 0 when count is 0 or less.
float maxAbs(const float* x, int count);

// Sum of v[i] * v[i + lag] for i = 0 .. n-2 (each product in float, summed in double in eight
// lanes); 0 for a null v, a negative lag or n below 2. v holds at least n - 1 + lag values.
double AutoCorrelation(const float* v, int n, int lag);

// One block through a comb resonator whose delay line is primed with the block's own tail;
// returns the energy of dst. 0 when period is not within 1 .. count.
double ResonateAndGetEnergy(float* src, float* dst, int count, int period);
