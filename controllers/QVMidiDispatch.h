// The built-in MIDI mapping: a message of a controller without a script reaches the skin
// control its note or controller number is mapped to, as event kind 11, so a MIDI shortcut
// does exactly what the control does. In learn mode the message is instead assigned to the
// control that has the learn focus. Render thread (from the MIDI queue).
#pragma once

// status is the status byte with the channel masked off. The controller is not used.
void GUISynched_MIDICallback(void* controller, int status, int channel, int data1, int data2, int timeOffsetMs);
