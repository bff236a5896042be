// The video crossfader, 0 (deck 0 only) to 1 (deck 1 only): written by the crossfader actions
// on the main thread, read once per video pass on the render thread. It lives with the video
// passes that read it, so that they need nothing of the application.
#pragma once

#include <atomic>

inline std::atomic<double> alpha_video_crossfader{0.5};
