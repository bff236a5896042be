// The video passes as the application runs them: the main frame's close test, the skin's
// scale, and deck video renderers over the audio engine's decks.
#pragma once

#include <memory>

class QVMainFrame;
class QVVideoRenderPasses;

// Main thread, before the render system starts; the frame must outlive the passes' use.
std::unique_ptr<QVVideoRenderPasses> makeApplicationVideoPasses(QVMainFrame& frame);
