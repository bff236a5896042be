// The media library's process-wide start and stop. Every object that decodes or encodes
// through it counts itself as a user for its lifetime. Codecs are constructed on several
// threads (the analysis worker, the render thread's overlay videos, the main thread), so the
// count is atomic. The library needs no lock manager and no registration of its formats; it is
// loaded at its first use (codecs/FFmpegCalls.h).
#pragma once

// Counts a user; returns the count before the call.
int initFFmpegLib();
// Uncounts a user.
void deinitFFmpegLib();
// Any thread: loads the library on a thread of its own, so that the first track loaded does
// not wait for it. Once; later calls do nothing.
void loadFFmpegInBackground();
