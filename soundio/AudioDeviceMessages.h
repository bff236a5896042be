// The device layer reports to standard output, as sound-system diagnostics always have here;
// lines are flushed at once so that they interleave correctly with the sound system's own.
// Never called from the audio callback.
#pragma once

void audioDevicePrint(char const* format, ...) __attribute__((format(printf, 1, 2)));
// A message that is a line of its own.
void audioDeviceLine(char const* text);
