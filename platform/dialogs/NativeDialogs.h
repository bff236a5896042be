// The toolkit's own dialogs: the file, folder, colour and font choosers and the message boxes
// GTK shows, including those it opens from inside one of them (a chooser's "could not be
// displayed" error, a save chooser's "replace?" question). Each runs a loop of its own that
// the application's modal loops cannot end from outside, so a forced close answers them.
// Threads: the main (toolkit) thread only.
#pragma once

// Answers every visible toolkit dialog as if its window had been closed, the innermost first.
// Returns how many were answered.
int closeNativeDialogs();
