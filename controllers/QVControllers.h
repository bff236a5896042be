// The controller layer's entry points for start-up, shutdown, the reload action and the
// settings dialog.
#pragma once

// Start-up: nothing; controllers come into being only through a reload.
void initControllers();
// Shutdown: every controller and controller script goes, and the MIDI layer is closed.
void deinitControllers();
// Replaces every controller by those of the devices present now (rescanMidi: the MIDI
// tables are listed again). Waits 200 ms for HID devices to settle, on the calling thread,
// which is the render thread when the reload comes from the MIDI queue: accepted, as reloads
// are rare and user-driven.
void reinitializeAllConnectedControllers(bool rescanMidi);

int getTotalHIDControllers();
// An empty text outside 0..count-1; nothing for a null buffer.
void getHIDControllerName(int index, char* buffer, int bufferBytes);
