/*
 * Gathers line segments in a static array and draws them as GL_LINES with a colour-only shader.
 * startDrawingBulkLines sets the style and empties the array, addBulkLine stores scaled end
 * points, and finishDrawingBulkLines draws the remainder. The program is built at the first draw
 * and kept until forgetBulkLinesProgram.
 */
#include "opengl_directx/QVBulkLines.h"

#include <GL/glew.h>

#include "opengl_directx/QVShaders.h"
#include "opengl_directx/QVSkinFrameCache.h"
#include "opengl_directx/QVTexture.h"

namespace {

char const* const kLinesVertexShader =
    "#version 120 \nvoid main() \n{ \n\tgl_FrontColor = gl_Color; \n\tgl_Position = ftransform(); \n} \n";
char const* const kLinesFragmentShader = "#version 120 \n \nvoid main() \n{ \n gl_FragColor = gl_Color; \n} \n";

constexpr int kFloatsPerLine = 4;

// Static so that a frame of lines never allocates; render thread only.
float vertices_bulk[kBulkLinesPerBatch * kFloatsPerLine];
// Counts floats, not vertices: three lines make 12, which drawBatch halves to 6 vertices of two
// coordinates.
int vertices_total = 0;
float bulkLineWidth = 1;
float bulkLineColorR = 1, bulkLineColorG = 1, bulkLineColorB = 1, bulkLineColorA = 1;
float wfScaleFactor = 1;
GLuint linesProgram = 0;
// Set before the build, so a failed one is not repeated for every batch; linesProgram then stays
// 0.
bool linesProgramTried = false;

bool usingOpenGL() { return QVTexture::renderEngine() == kRenderEngineOpenGL; }

void drawBatch() {
  if (vertices_total == 0) return;
  if (!linesProgramTried) {
    linesProgramTried = true;
    linesProgram = shadersCreateProgram(kLinesFragmentShader, kLinesVertexShader);
  }
  glUseProgram(linesProgram);
  glColor4f(bulkLineColorR, bulkLineColorG, bulkLineColorB, bulkLineColorA);
  glLineWidth(bulkLineWidth);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, vertices_bulk);
  glDrawArrays(GL_LINES, 0, vertices_total / 2);
  glDisableClientState(GL_VERTEX_ARRAY);
  glUseProgram(0);
}

}  // namespace

void updateWaveformScaleFactor(float factor) { wfScaleFactor = factor; }

void forgetBulkLinesProgram() {
  linesProgram = 0;
  linesProgramTried = false;
}

void startDrawingBulkLines(float width, float r, float g, float b, float a) {
  // Lines are not recorded: the skin frame cache draws the rest of its frame at once.
  QVSkinFrameCache::drawDirectlyFromHere();
  bulkLineWidth = width;
  bulkLineColorR = r;
  bulkLineColorG = g;
  bulkLineColorB = b;
  bulkLineColorA = a;
  if (usingOpenGL()) {
    glColor4f(r, g, b, a);
    glLineWidth(width);
  }
  vertices_total = 0;
}

void addBulkLine(float x1, float y1, float x2, float y2) {
  if (!usingOpenGL()) return;
  // Tested before writing: 2048 lines fill all 8192 floats, and the next line draws them and
  // starts again at the front, keeping the same width and colour.
  if (vertices_total + kFloatsPerLine > kBulkLinesPerBatch * kFloatsPerLine) {
    drawBatch();
    vertices_total = 0;
  }
  float* const v = vertices_bulk + vertices_total;
  v[0] = x1 * wfScaleFactor;
  v[1] = y1 * wfScaleFactor;
  v[2] = x2 * wfScaleFactor;
  v[3] = y2 * wfScaleFactor;
  vertices_total += kFloatsPerLine;
}

void finishDrawingBulkLines() {
  if (usingOpenGL()) drawBatch();
  vertices_total = 0;
}
