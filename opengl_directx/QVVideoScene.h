// The OpenGL state of the video canvas's pass. Render thread only, with a context current;
// every call does nothing unless the texture engine is OpenGL.
#pragma once

// The video pass's drawing state (identity model view at the camera distance of the
// whole-picture quads, 2-D texturing, blending, depth writes), then a clear.
void videoSceneBegin();
// Clears colour and depth of the bound target.
void videoSceneClear();
// While on, drawing leaves the target's alpha alone. The mix is cleared opaque and must stay
// so: drawn to the window it blends by its own alpha, and a half-transparent deck would
// otherwise darken the whole picture a second time.
void videoSceneKeepAlpha(bool on);
