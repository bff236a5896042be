#include "opengl_directx/QVSkinPass.h"

#include <GL/glew.h>

#include "opengl_directx/QVGL2D.h"
#include "opengl_directx/QVTexture.h"

void beginSkinPass(int skinWidth, int skinHeight) {
  if (QVTexture::renderEngine() != kRenderEngineOpenGL) return;
  glEnable2D(1, skinWidth, skinHeight, 1.0f);
  glDepthMask(GL_FALSE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void endSkinPass() {
  if (QVTexture::renderEngine() != kRenderEngineOpenGL) return;
  glDepthMask(GL_TRUE);
  glDisable2D();
}
