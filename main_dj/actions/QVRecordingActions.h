// The recording button: the master output recorded into a file the user names. The audio
// output's recorder writes the file and picks its format by the name's extension; these
// actions choose and complete the name and keep the button in line. Main thread: the chooser
// is modal, and a call from another thread (a script) is carried over to it.
#pragma once

#include <ctime>

#include "common/QVString.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"

class QVDrawNode;

// The name the recorder gets for a chosen one and the entry of the chooser's type list left
// chosen (recordingWildcard's order). On the first entry, where the chooser starts: as chosen
// when it names ".aif", ".wav" or ".mp3" anywhere (in any case), else with ".aif" appended.
// On another entry the name ends in that type's extension, in place of a format ending it had.
QVString completeRecordingName(QVString const& chosen, int type = 0);
// The save chooser's formats: every one the recorder writes, MP3 only when it can.
QVString recordingWildcard(bool mp3);
// The name the chooser offers: "Recording 2026-12-13 21-05-09.aif", in local time.
QVString defaultRecordingName(std::time_t when);

// Non-zero: choose a file and start; zero: stop.
void FRecording(int value, int tag, int deck, QVDrawNode* node);

extern TQVActionHandlerEntry const kRecordingHandlers[];
extern int const kRecordingHandlerCount;
