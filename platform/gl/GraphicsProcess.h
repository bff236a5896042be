// The process set-up every GUI entry makes before anything else (the application's main and
// each GUI test's main), on the thread that will be the main thread.
//
// The render thread makes GLX contexts current and swaps buffers on the toolkit's X display
// while the main thread runs the toolkit on it, so Xlib has to be made thread-safe before the
// first Xlib call of the process. The toolkit is kept on X11: our canvases are GLX drawables,
// and GLX needs an X11 window under them.
#pragma once

// Makes Xlib thread-safe and sets GDK_BACKEND=x11 (logged when it replaces another value).
// Returns false, logged, when Xlib cannot be made thread-safe. A second call does nothing.
bool prepareGraphicsProcess();
