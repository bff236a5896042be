// The timecode-vinyl decoder's C interface: an opaque handle that turns the stereo signal of a
// timecode record into, per hop of 32 input frames, a playing speed, a signal level (0 to 1)
// and, in absolute mode, a position on the record (timecode frames with a fraction, -1 when
// none was decoded).
//
// Threads: a live input creates, configures and destroys its handle on the thread that builds
// it; MPVT2_ProcessBuffer then runs on the audio I/O thread only and allocates nothing.
// Ownership: the creator owns the handle and frees it with MPVT2_Destruct.
#pragma once

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

typedef struct MPVT2State* MPVT2Handle;

// `length`: the most frames one MPVT2_ProcessBuffer call will pass.
MPVT2Handle MPVT2_CreateNew(int length, double sampleRate);
void MPVT2_Destruct(MPVT2Handle handle);
void MPVT2_SetVinylGeneration(MPVT2Handle handle, int generation);
void MPVT2_SetCutoffSharpness(MPVT2Handle handle, double value);
void MPVT2_SetAbsoluteMode(MPVT2Handle handle, bool absolute);
// On entry *count is the capacity of the three output arrays, on return the hops reported.
long MPVT2_ProcessBuffer(MPVT2Handle handle, const float* left, const float* right, long n, double* speedsOut,
                         double* levelsOut, double* positionsOut, long* count);

#ifdef __cplusplus
}
#endif
