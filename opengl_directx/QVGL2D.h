// Switching the fixed-function pipeline into and out of a 2-D pixel projection around the
// skin pass and render-target drawing. Render thread only, with a context current.
#pragma once

// Origin top-left when topDown is non-zero. The rectangle is width x height times scale
// (truncated); when either side comes out below 1 the current viewport is used instead.
void glEnable2D(int topDown, int width, int height, float scale);
void glDisable2D();

// The render layer's entry: only for the OpenGL engine (1); any other engine changes nothing.
void enable2D(int flipY, int width, int height, float scale, void*, void*);
void disable2D(void*, void*);

// Loads a perspective projection (vertical field of view in degrees) onto the current matrix.
void glMultPerspective(double fovyDegrees, double aspect, double zNear, double zFar);

// The state every canvas starts from and render-target drawing returns to: a 45-degree
// perspective of the given aspect, an identity model view, a black clear colour, blending,
// and linearly filtered 2-D textures.
void glSetDrawingDefaults(double aspect, double zNear);
