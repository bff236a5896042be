#include "opengl_directx/QVSkinPass.h"

#include <GL/glew.h>

#include "opengl_directx/QVGL2D.h"
#include "opengl_directx/QVTexture.h"

namespace {

// Whatever the previous pass (or the video canvas sharing the thread) left behind must not
// reach this one: a faded scroll bar leaves the current colour at alpha 0, the video preview
// leaves depth testing on, a shader or a second texture unit may still be bound. Sprites drawn
// without their own blend set-up (the skin's background among them) take these as they are.
void resetDrawingState() {
  glUseProgram(0);
  for (int unit = 2; unit >= 1; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
  }
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisableClientState(GL_VERTEX_ARRAY);
  glLineWidth(1.0f);
}

}  // namespace

void beginSkinPass(int skinWidth, int skinHeight, bool clearWindow) {
  if (QVTexture::renderEngine() != kRenderEngineOpenGL) return;
  glEnable2D(1, skinWidth, skinHeight, 1.0f);
  resetDrawingState();
  glDepthMask(GL_FALSE);
  if (clearWindow) clearSkinWindow();
}

void clearSkinWindow() {
  if (QVTexture::renderEngine() != kRenderEngineOpenGL) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void endSkinPass() {
  if (QVTexture::renderEngine() != kRenderEngineOpenGL) return;
  glDepthMask(GL_TRUE);
  glDisable2D();
}
