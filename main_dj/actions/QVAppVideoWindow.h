// The application's video output window: made by start-up beside the main frame, its canvas
// drawn by the render thread with the video passes; placed, shown and hidden by the video
// window control from the stored settings.
//
// Main thread.
#pragma once

class QVMainFrame;
class QVVideoWindow;
class QVVideoWindowControl;
class QVVideoWindowPlacement;

// Makes the window (hidden) and gives the frame the video passes; call once, before the
// frame starts its rendering system with the window's canvas.
QVVideoWindow* createApplicationVideoWindow(QVMainFrame& frame);
// The window, null before start-up made it and after shutdown.
QVVideoWindowPlacement* getVideoOutputWindow();
QVVideoWindow* applicationVideoWindow();
// The control over the window and the settings store; made on first use, which start-up
// makes after the store exists.
QVVideoWindowControl& videoWindowControl();
// Shutdown, after the settings are saved: the window goes with the frame's children, and the
// control over it with it.
void forgetApplicationVideoWindow();

struct TQVHandlerTable;
// The window's action handlers, for the binding.
TQVHandlerTable videoWindowHandlerTable();
