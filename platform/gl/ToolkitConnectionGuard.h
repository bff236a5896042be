// The toolkit's X connection belongs to the main thread: the toolkit is not thread-safe, and an
// X error read on another thread would run the toolkit's error handler there. Once guarded,
// every use of that connection (each Xlib call takes its lock) checks the calling thread; a use
// on any other thread is reported with that thread's name. In debug builds and in the test
// programs the report ends the process at the spot; a release build logs the first one.
#pragma once

// Main thread: guards `toolkitDisplay` (the toolkit's X Display*). Later calls, and a display
// that was opened without Xlib's thread support, do nothing.
void guardToolkitConnection(void* toolkitDisplay);

// Whether the calling thread may use the guarded connection (true when none is guarded).
bool mayUseToolkitConnection();

// Main thread: sends the toolkit's queued requests to the X server now (a window hidden while
// the main thread goes on with long work before it returns to the toolkit's loop, which would
// otherwise send them only then). Nothing for a null display.
void flushToolkitConnection(void* toolkitDisplay);
