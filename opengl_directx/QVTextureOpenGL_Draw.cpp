// Drawing a texture: whole-picture video layers (drawFull) and the rectangle routine behind
// drawRect, drawRectInRect and the masked draw.
#include <GL/glew.h>

#include <algorithm>
#include <iterator>

#include "opengl_directx/QVRecordedDraw.h"
#include "opengl_directx/QVShaders.h"
#include "opengl_directx/QVSkinFrameCache.h"
#include "opengl_directx/QVTextureOpenGL.h"

namespace {

// Half extents of a quad that fills a 16:9 view at the camera distance of 2.
constexpr float kHalfWidth16x9 = 1.4737778f;
// The two constants belong together: 0.829 * 16 / 9 = 1.4737778.
constexpr float kHalfHeight16x9 = 0.829f;

// The tried flag tells a program not built yet from one that failed to build, since both have
// program 0. A sampler location of -1 is ignored by glUniform1i.
struct MaskingProgram {
  bool tried = false;
  GLuint program = 0;
  GLint samplers[3] = {-1, -1, -1};
};
// One per mask count, shared by every texture of the share group; render thread only.
MaskingProgram maskingPrograms[2];

// Acts on the texture bound to the active unit. The filter is stored in the texture itself, so a
// draw that sets GL_NEAREST has to set GL_LINEAR again while the texture is still bound.
void setMagnification(bool nearest) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
}

// Leaves the given unit active, which is why callers bind unit 0 last.
void bindOnUnit(int unit, GLuint texture, bool nearest) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  if (nearest) setMagnification(true);
}

// Blend modes 1 (straight alpha) and 2 (premultiplied) switch blending on; 0 keeps the
// caller's, which is why a draw's blending reaches the draws after it.
void setBlendMode(int blendMode) {
  // Other values behave like 0 and leave the blending alone.
  if (blendMode != 1 && blendMode != 2) return;
  glEnable(GL_BLEND);
  // With an alpha of 0.5, both modes keep half of the background. Mode 1 also halves the source
  // colour, while mode 2 adds it as it is because it was multiplied beforehand.
  glBlendFunc(blendMode == 1 ? GL_SRC_ALPHA : GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Unit 0 stays enabled and ends up active. With a count of 1 the loop does nothing. The filter is
// reset before moving on because it applies to the unit that is active at that moment.
void unbindExtraUnits(int count, bool nearest) {
  for (int unit = count - 1; unit >= 1; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    if (nearest) setMagnification(false);
    glDisable(GL_TEXTURE_2D);
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace

// maskCount must be 1 or 2, as it indexes the table. Besides returning the program this puts it in
// use; a return of 0 means the build failed and the program in use was not switched here.
unsigned QVTextureOpenGL::maskingProgram(int maskCount) {
  MaskingProgram& entry = maskingPrograms[maskCount - 1];
  if (!entry.tried) {
    entry.tried = true;
    bool const two = maskCount == 2;
    entry.program = shadersCreateProgram(two ? pixelShaderMasking2 : pixelShaderMasking,
                                         two ? vertexShaderMasking2 : vertexShaderMasking);
    char const* names[3] = {"texture", "textureMask", "textureMask2"};
    // Unit 0 is the picture and the units after it are the masks, the same order in which
    // drawMaskedQuad binds them.
    for (int unit = 0; entry.program != 0 && unit <= maskCount; ++unit) {
      entry.samplers[unit] = glGetUniformLocation(entry.program, names[unit]);
    }
  }
  if (entry.program != 0) {
    // glUniform1i writes to the program in use, so the switch has to come before the samplers are
    // set.
    glUseProgram(entry.program);
    for (int unit = 0; unit <= maskCount; ++unit) glUniform1i(entry.samplers[unit], unit);
  }
  return entry.program;
}

void QVTextureOpenGL::prepareMaskingPrograms() {
  // A failed build counts as tried too, so repeated calls return here without asking GL for its
  // state.
  if (maskingPrograms[0].tried && maskingPrograms[1].tried) return;
  GLint inUse = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
  maskingProgram(1);
  maskingProgram(2);
  glUseProgram(static_cast<GLuint>(inUse));
}

void QVTextureOpenGL::forgetMaskingPrograms() {
  // Only the names are dropped, with no glDeleteProgram, because the programs went with their
  // contexts. Clearing the tried flag lets the next draw build them again.
  for (MaskingProgram& entry : maskingPrograms) entry = MaskingProgram{};
}

// With program 0 this selects the fixed pipeline, so a shader that failed to build leaves the
// picture drawn plainly. The uniform values are sent at each draw because the setters only store
// them.
void QVTextureOpenGL::usePixelShaderProgram() {
  glUseProgram(program);
  if (program == 0) return;
  glUniform1f(glGetUniformLocation(program, "mix_"), mixConstant);
  glUniform1f(deltaTimeLocation, deltaTime);
  glUniform1f(totalTimeLocation, totalTime);
  if (otherTexture != nullptr) {
    // These unit numbers must match the ones drawFull binds: this texture on 0 and the other one
    // on 1.
    glUniform1i(glGetUniformLocation(program, "texture"), 0);
    glUniform1i(glGetUniformLocation(program, "textureMask"), 1);
  } else {
    glUniform1i(textureLocation, 0);
  }
}

// A true result tells the caller to return without touching GL.
bool QVTextureOpenGL::recorded(QVRecordedDraw const& draw) {
  QVSkinFrameCache* const cache = QVSkinFrameCache::recording();
  if (cache == nullptr) return false;
  cache->record(draw);
  return true;
}

// Unpacks the arguments in the order the draw methods packed them, so the two sides must change
// together. It goes through the public draws, which would record again instead of drawing if a
// recording were still active.
void QVTextureOpenGL::replay(QVRecordedDraw const& d) {
  QVTextureOpenGL* const t = d.texture;
  float const* a = d.args;
  switch (d.kind) {
    case QVRecordedDraw::kFull:
      t->drawFull(a[0], a[1], a[2], a[3], a[4], a[5], d.flip, d.usePixelShader != 0);
      break;
    case QVRecordedDraw::kRect:
      t->drawRect(a[0], a[1], a[2], a[3], a[4], a[5], d.blendMode, a[6], a[7], a[8], a[9], false);
      break;
    case QVRecordedDraw::kRectInRect:
      t->drawRectInRect(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], d.blendMode, false, d.flip != 0);
      break;
    case QVRecordedDraw::kMasked:
      // This kind packs the most values, 13: source and destination in 0 to 5, mask offsets in 6
      // to 9, then both scales and the angle.
      t->drawRectInRectWithMask(a[0], a[1], a[2], a[3], a[4], a[5], d.masks[0], a[6], a[7], d.masks[1], a[8], a[9],
                                a[10], a[11], a[12]);
      break;
    default:
      break;
  }
}

void QVTextureOpenGL::replayStateOnly(QVRecordedDraw const& d) {
  switch (d.kind) {
    case QVRecordedDraw::kFull:
      // Repeats drawFull's own early return: a draw that would have done nothing must not change
      // the blending either. drawFull sets the blend function without enabling blending, and so
      // does this.
      if (d.texture->textureId != 0 && d.texture->width > 0 && d.texture->height > 0)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case QVRecordedDraw::kRect:
    case QVRecordedDraw::kRectInRect:
      // Arguments 2 and 3 are the source width and height, the sizes drawRectRoutine tests before
      // it sets the blend mode.
      if (d.texture->textureId != 0 && d.args[2] > 0.0f && d.args[3] > 0.0f) setBlendMode(d.blendMode);
      break;
    case QVRecordedDraw::kMasked:
      // Masked draws use blend mode 1 whatever the record says.
      if (d.texture->textureId != 0 && d.args[2] > 0.0f && d.args[3] > 0.0f) setBlendMode(1);
      break;
    default:
      break;
  }
}

// Stretches the whole picture over the 16:9 view, whatever its own proportions. Offsets count in
// half views, so an offsetX of 1 moves it by half the view's width; the angle is in degrees.
void QVTextureOpenGL::drawFull(float offsetX, float offsetY, float scaleX, float scaleY, float angle, float alpha,
                               int flipVertical, bool usePixelShader) {
  // Recording comes before the texture test below, so a draw of an empty texture is kept as well
  // and is tested when it is replayed.
  if (QVSkinFrameCache::recording() != nullptr) {
    QVRecordedDraw draw = QVRecordedDraw::make(QVRecordedDraw::kFull, this);
    float const args[] = {offsetX, offsetY, scaleX, scaleY, angle, alpha};
    std::copy(std::begin(args), std::end(args), draw.args);
    draw.flip = flipVertical;
    draw.usePixelShader = usePixelShader ? 1 : 0;
    if (recorded(draw)) return;
  }
  if (textureId == 0 || width <= 0 || height <= 0) return;
  // A waiting shader is compiled at the next draw even if that draw does not use it.
  if (pixelShaderPending != 0) compilePendingPixelShader();
  if (usePixelShader) {
    usePixelShaderProgram();
  } else {
    glUseProgram(0);
  }
  // The share of the storage that the picture fills: 1 when the allocation is exact, 0.625 for 640
  // pixels in 1024.
  float const u = static_cast<float>(width) / static_cast<float>(allocWidth);
  float const v = static_cast<float>(height) / static_cast<float>(allocHeight);
  bool const nearest = scallingNone != 0;
  auto* other = static_cast<QVTextureOpenGL*>(otherTexture);
  int const units = other != nullptr ? 2 : 1;
  // Unit 1 goes first so that unit 0 is left active, which the filter reset after the quad relies
  // on.
  if (other != nullptr) bindOnUnit(1, other->textureId, nearest);
  bindOnUnit(0, textureId, nearest);

  // Only the function is set here; whether blending is enabled is left to the caller.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1.0f, 1.0f, 1.0f, alpha);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The caller's model-view is set aside, so the quad's place depends on the arguments alone.
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -2.0f);
  glTranslatef(offsetX * kHalfWidth16x9, offsetY * kHalfHeight16x9, 0.0f);
  glRotatef(angle, 0.0f, 0.0f, 1.0f);
  // GL applies these to a vertex in reverse order: scaled, then turned, then moved. The offset is
  // therefore neither scaled nor rotated.
  glScalef(scaleX, scaleY, 1.0f);

  // Flipping swaps the heights of the corners and leaves the texture coordinates as they are.
  float const f = flipVertical != 0 ? -1.0f : 1.0f;
  float const corners[4][4] = {{-kHalfWidth16x9, kHalfHeight16x9 * f, 0.0f, 0.0f},
                               {kHalfWidth16x9, kHalfHeight16x9 * f, u, 0.0f},
                               {kHalfWidth16x9, -kHalfHeight16x9 * f, u, v},
                               {-kHalfWidth16x9, -kHalfHeight16x9 * f, 0.0f, v}};
  glBegin(GL_QUADS);
  for (auto const& c : corners) {
    // The second texture is sampled with coordinates worked out from this one, so both need the
    // same picture-to-storage ratio to line up.
    for (int unit = 0; unit < units; ++unit) glMultiTexCoord2f(GL_TEXTURE0 + unit, c[2], c[3]);
    glVertex2f(c[0], c[1]);
  }
  glEnd();

  if (nearest) setMagnification(false);
  unbindExtraUnits(units, nearest);
  glPopMatrix();
  glUseProgram(0);
}

void QVTextureOpenGL::drawRect(float srcX, float srcY, float w, float h, float dstX, float dstY, int blendMode,
                               float scaleX, float scaleY, float angle, float alpha, bool) {
  if (QVSkinFrameCache::recording() != nullptr) {
    QVRecordedDraw kept = QVRecordedDraw::make(QVRecordedDraw::kRect, this);
    float const args[] = {srcX, srcY, w, h, dstX, dstY, scaleX, scaleY, angle, alpha};
    std::copy(std::begin(args), std::end(args), kept.args);
    kept.blendMode = blendMode;
    if (recorded(kept)) return;
  }
  // dstW and dstH keep their default of -1, which makes the quad as large as the source rectangle.
  RectDraw draw{srcX, srcY, w, h, dstX, dstY};
  draw.blendMode = blendMode;
  draw.scaleX = scaleX;
  draw.scaleY = scaleY;
  draw.angle = angle;
  draw.alpha = alpha;
  drawRectRoutine(draw);
}

void QVTextureOpenGL::drawRectInRect(float srcX, float srcY, float srcW, float srcH, float dstX, float dstY,
                                     float dstW, float dstH, int blendMode, bool, bool flipVertical) {
  if (QVSkinFrameCache::recording() != nullptr) {
    QVRecordedDraw kept = QVRecordedDraw::make(QVRecordedDraw::kRectInRect, this);
    float const args[] = {srcX, srcY, srcW, srcH, dstX, dstY, dstW, dstH};
    std::copy(std::begin(args), std::end(args), kept.args);
    kept.blendMode = blendMode;
    kept.flip = flipVertical ? 1 : 0;
    if (recorded(kept)) return;
  }
  // Scale, angle and alpha keep their defaults, so this draw is unrotated and uses full alpha.
  RectDraw draw{srcX, srcY, srcW, srcH, dstX, dstY, dstW, dstH};
  draw.blendMode = blendMode;
  draw.flip = flipVertical;
  drawRectRoutine(draw);
}

void QVTextureOpenGL::drawRectInRectWithMask(float srcX, float srcY, float w, float h, float dstX, float dstY,
                                             QVTexture* mask1, float mask1X, float mask1Y, QVTexture* mask2,
                                             float mask2X, float mask2Y, float scaleX, float scaleY, float angle) {
  if (QVSkinFrameCache::recording() != nullptr) {
    QVRecordedDraw kept = QVRecordedDraw::make(QVRecordedDraw::kMasked, this);
    float const args[] = {srcX, srcY, w, h, dstX, dstY, mask1X, mask1Y, mask2X, mask2Y, scaleX, scaleY, angle};
    std::copy(std::begin(args), std::end(args), kept.args);
    kept.masks[0] = static_cast<QVTextureOpenGL*>(mask1);
    kept.masks[1] = static_cast<QVTextureOpenGL*>(mask2);
    for (int m = 0; m < 2; ++m) {
      // The pointer alone would not show that a mask had been refilled since; its serial does.
      if (kept.masks[m] != nullptr) kept.maskSerials[m] = kept.masks[m]->contentSerial();
    }
    if (recorded(kept)) return;
  }
  RectDraw draw{srcX, srcY, w, h, dstX, dstY};
  // A second mask without a first draws unmasked.
  if (mask1 != nullptr) {
    draw.masks[0] = {static_cast<QVTextureOpenGL*>(mask1), mask1X, mask1Y};
    if (mask2 != nullptr) draw.masks[1] = {static_cast<QVTextureOpenGL*>(mask2), mask2X, mask2Y};
  }
  draw.scaleX = scaleX;
  draw.scaleY = scaleY;
  draw.angle = angle;
  draw.blendMode = 1;
  drawRectRoutine(draw);
}

// Shared by the rectangle draws. Sizes and positions are multiplied by the texture's scale: at
// scale 2, a width of 100 at dstX 10 gives a quad 200 wide with its left edge at 20.
void QVTextureOpenGL::drawRectRoutine(RectDraw const& draw) {
  if (textureId == 0 || draw.width <= 0.0f || draw.height <= 0.0f) return;
  float const s = scale;
  float const w = draw.width * s;
  float const h = draw.height * s;

  setBlendMode(draw.blendMode);
  // Mode 0 keeps the caller's blending but never its colour: a faded draw (alpha 0) or a
  // coloured line batch before it would otherwise hide or tint this picture.
  glColor4f(1.0f, 1.0f, 1.0f, draw.alpha);
  int const maskCount = draw.masks[0].texture == nullptr ? 0 : (draw.masks[1].texture == nullptr ? 1 : 2);
  // maskingProgram leaves its program in use. If there is none, program 0 is selected so that one
  // left by an earlier draw does not run.
  if (maskCount > 0 && maskingProgram(maskCount) == 0) glUseProgram(0);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Moves to the rectangle's centre so that rotation and scaling pivot there; the last translation
  // goes back by half the size. For drawRectInRect, with angle 0 and scale 1, the two half shifts
  // cancel and the corner stays at dstX, dstY even if dstW differs from the source width.
  glTranslatef(draw.dstX * s + w / 2.0f, draw.dstY * s + h / 2.0f, 0.0f);
  glRotatef(draw.angle, 0.0f, 0.0f, 1.0f);
  glScalef(draw.scaleX, draw.scaleY, 1.0f);
  glTranslatef(-w / 2.0f, -h / 2.0f, 0.0f);

  if (maskCount > 0) {
    drawMaskedQuad(draw, w, h);
  } else {
    drawPlainQuad(draw, w, h);
  }
  glPopMatrix();
  glUseProgram(0);
}

void QVTextureOpenGL::drawMaskedQuad(RectDraw const& draw, float w, float h) {
  bool const nearest = scallingNone != 0;
  int const units = draw.masks[1].texture != nullptr ? 3 : 2;
  float coords[3][4];  // per unit: left, top, right, bottom
  QVTextureOpenGL const* pictures[3] = {this, draw.masks[0].texture, draw.masks[1].texture};
  float const origins[3][2] = {
      {draw.srcX, draw.srcY}, {draw.masks[0].x, draw.masks[0].y}, {draw.masks[1].x, draw.masks[1].y}};
  // Every unit is sampled at the picture's pixel scale: the quad's size over each allocation.
  for (int unit = 0; unit < units; ++unit) {
    auto const aw = static_cast<float>(pictures[unit]->allocWidth);
    auto const ah = static_cast<float>(pictures[unit]->allocHeight);
    // Mask offsets use the same unscaled units as srcX. At scale 2 with an allocation 200 wide, an
    // offset of 10 gives a left edge of 0.1, and a scaled width of 100 puts the right edge at 0.6.
    coords[unit][0] = origins[unit][0] * scale / aw;
    coords[unit][1] = origins[unit][1] * scale / ah;
    coords[unit][2] = coords[unit][0] + w / aw;
    coords[unit][3] = coords[unit][1] + h / ah;
  }
  // Counts down so that unit 0 is active at the end.
  for (int unit = units - 1; unit >= 0; --unit) bindOnUnit(unit, pictures[unit]->textureId, nearest);

  float const corners[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {w, h}, {0.0f, h}};
  glBegin(GL_QUADS);
  for (int corner = 0; corner < 4; ++corner) {
    bool const right = corner == 1 || corner == 2;
    bool const bottom = corner >= 2;
    for (int unit = 0; unit < units; ++unit) {
      // The coordinates of all units must be set before glVertex2f, which takes the current ones
      // for its vertex.
      glMultiTexCoord2f(GL_TEXTURE0 + unit, coords[unit][right ? 2 : 0], coords[unit][bottom ? 3 : 1]);
    }
    glVertex2f(corners[corner][0], corners[corner][1]);
  }
  glEnd();
  if (nearest) setMagnification(false);
  unbindExtraUnits(units, nearest);
}

void QVTextureOpenGL::drawPlainQuad(RectDraw const& draw, float w, float h) {
  bool const nearest = scallingNone != 0;
  float const s = scale;
  // A negative size means none was given. Zero is a real size and draws an empty quad.
  float const dw = draw.dstW >= 0.0f ? draw.dstW * s : w;
  float const dh = draw.dstH >= 0.0f ? draw.dstH * s : h;
  auto const aw = static_cast<float>(allocWidth);
  auto const ah = static_cast<float>(allocHeight);
  // With srcX 64, width 64, scale 2 and an allocation 512 wide, left is 0.25 and right is 0.5.
  float const left = draw.srcX * s / aw;
  float const top = draw.srcY * s / ah;
  float const right = (draw.srcX + draw.width) * s / aw;
  float const bottom = (draw.srcY + draw.height) * s / ah;
  bindOnUnit(0, textureId, nearest);

  float const coords[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  float const corners[4][2] = {{0.0f, 0.0f}, {dw, 0.0f}, {dw, dh}, {0.0f, dh}};
  // The same corners with top and bottom exchanged: the source's top row lands at dh.
  float const flipped[4][2] = {{0.0f, dh}, {dw, dh}, {dw, 0.0f}, {0.0f, 0.0f}};
  auto const& positions = draw.flip ? flipped : corners;
  glBegin(GL_QUADS);
  for (int corner = 0; corner < 4; ++corner) {
    glTexCoord2f(coords[corner][0], coords[corner][1]);
    glVertex2f(positions[corner][0], positions[corner][1]);
  }
  glEnd();
  // The filter belongs to the texture, so it is reset for whatever samples the texture next.
  if (nearest) setMagnification(false);
}
