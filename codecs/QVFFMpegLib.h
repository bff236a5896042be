// The media library's process-wide start and stop. Every object that decodes or encodes
// through it counts itself as a user for its lifetime; the first user sets the library's log
// level. Codecs are constructed on several threads (the analysis worker, the render thread's
// overlay videos, the main thread), so the count is atomic. The library needs no lock manager
// and no registration of its formats.
#pragma once

// Counts a user; returns the count before the call.
int initFFmpegLib();
// Uncounts a user.
void deinitFFmpegLib();
