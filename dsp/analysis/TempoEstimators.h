// The tempo estimators and the beat marking of the current tempo detector, over a per-hop
// onset curve (441 values per second). Every function reads only the n values it is given and
// writes only inside the arrays it is given. Reentrant; the FFT ones transform through the
// caller's TempoSpectrum (end of track, never the audio thread).
#pragma once

class QVFFTWAudioFFT;
class TempoSpectrum;

// Weighted spectral flux of one windowed frame, which the caller has put into
// fft.inputBuffer(), against the previous frame's bin magnitudes, which it updates. Bins
// firstBin .. endBin-1 count.
float fftGetMagnitudeOnsetData(QVFFTWAudioFFT& fft, float* previousMagnitude, const float* binWeights, int firstBin,
                               int endBin);

// Whole-BPM time-domain autocorrelation over 10 s or 30 s windows at 1, 4 and 8 beats (the
// single beat doubled); a later tempo wins ties; 0 when the range is empty.
float getBPMEstimateAutocorrelationClassicAdaptive_new(float* d, int n, int rate, float minBpm, float maxBpm);

// The best lag of the onset profile d at 1, 4 and 8 beats, as a tempo.
float getBPMEstimateAutocorrelationFFT_new(TempoSpectrum& spectrum, const float* d, int n, int rate, float minBpm, float maxBpm);

// The largest spectral bin in lo..hi (first on ties) of x zero-padded to fftSize; -1 when none
// is above 0.
int fftForward_new(TempoSpectrum& spectrum, const float* x, int n, int fftSize, int lo, int hi, float* magnitude, float* phase);
float getBPMEstimateSimpleFFT_new(TempoSpectrum& spectrum, const float* d, int n, int rate, float minBpm, float maxBpm);

// Dynamic-programming beat tracking: sets marks[i] = 55 at every beat of the best chain at
// `bpm`. Logs "ERROR: totalBeats is 0 !" when nothing scores above 0.
void markBeatsUsingDP(const float* onset, int n, float bpm, float* marks);
