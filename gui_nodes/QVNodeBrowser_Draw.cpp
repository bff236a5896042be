// Painting of the browser: the table view each frame and one line into its row canvas (the
// alternating background, the cursor frame, the icon from the skin picture and the name).
// Render thread, under the browser's lock.
#include <cmath>

#include "gui/QVDrawContext.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "gui_nodes/QVNodeManager.h"
#include "opengl_directx/QVTexture.h"

namespace {
constexpr float kIndentPerDepth = 10;
constexpr float kIconLeft = 8;
constexpr float kIconTop = 6;
constexpr float kTextGap = 6;

// Both the pen and the fill colour are set here and stay set on the canvas, so whoever draws next
// has to choose its own colours, as drawRow does for the cursor frame.
void strokeAndFill(QVDrawContext& c, QVColorFloat const& k, float x, float y, float w, float h) {
  c.setPenColor(k.r, k.g, k.b, k.a);
  c.setFillColor(k.r, k.g, k.b, k.a);
  c.beginPath();
  c.drawFilledRectWithSize(x, y, w, h);
  c.fill();
  c.beginPath();
  c.drawRectWithSize(x, y, w, h);
  c.stroke();
}
}  // namespace

void QVNodeBrowser::render(double dt) {
  // Without the shared main texture nothing runs, not even the deferred work below, which then
  // waits for a later frame.
  if (!shown || QVDrawNode::mainTexture == nullptr) return;
  {
    // Held across the table view's render because drawRow reads displayLines and cursorLine
    // without locking. The block ends before the base class renders, which therefore runs without
    // this hold.
    Hold hold(lock_);
    forceInitWhenNotVisible();
    if (tableView) tableView->render(posX, posY, (float)dt);
  }
  QVDrawNode::render(dt);
}

void QVNodeBrowser::destroyTexture() {
  {
    Hold hold(lock_);
    if (tableView) tableView->destroyTextures();
  }
  QVDrawNode::destroyTexture();
}

void QVNodeBrowser::drawRow(QVTableViewRow* row, QVTableView*) {
  QVDrawContext& c = *row->canvas;
  c.clear();
  c.setPenWidth(1);
  QVColorFloat const& back = (row->index % 2) ? lineColor1 : lineColor2;
  strokeAndFill(c, back, -0.5f, -0.5f, row->width + 0.5f, row->height + 0.5f);
  // The background is already painted by now, so a row beyond the last line still shows its stripe
  // and simply has no text or icon.
  if (row->index < 0 || row->index >= (int)displayLines.size()) return;
  TBrowserDisplayLine const& shownLine = displayLines[row->index];
  if (row->index == cursorLine) {
    QVColorFloat const& k = hasFocus ? cursorColorActive : cursorColor;
    c.setPenColor(k.r, k.g, k.b, k.a);
    c.beginPath();
    c.drawRectWithSize(0, 0, (float)row->width, (float)row->height);
    c.stroke();
  }
  // With the default iconSize of 16, a line at depth 2 has its icon at 10 * 2 + 8 = 28 and its
  // text at 28 + 16 + 6 = 50. In a row 300 wide that leaves 250 for the name; the width is held at
  // zero when the indent passes the row's edge.
  float const indent = kIndentPerDepth * shownLine.depth + kIconLeft;
  c.setFontColor(fontColor.r, fontColor.g, fontColor.b, fontColor.a);
  float const textX = indent + iconSize + kTextGap;
  c.drawText(textX, 0, shownLine.line.name, fontName, fontSize, styleNone, alignLeft,
             (int)std::max(0.0f, row->width - textX), row->height);
  drawBrowserIcon(c, shownLine, indent, kIconTop);
}

void QVNodeBrowser::drawBrowserIcon(QVDrawContext& c, TBrowserDisplayLine const& shownLine, float x, float y) {
  if (iconX < 0 || iconY < 0 || !manager) return;
  // An expanded line without an expanded icon of its own (negative) keeps its normal one. An index
  // below 1 means no icon.
  int const index =
      shownLine.expanded && shownLine.line.iconExpanded >= 0 ? shownLine.line.iconExpanded : shownLine.line.icon;
  if (index < 1) return;
  // Icons lie side by side in the skin picture, measured in unscaled units. With iconX 100,
  // iconSize 16, iconSpace 0 and scale 2, index 3 starts at pixel (100 + 48) * 2 = 296 and is 32
  // pixels wide.
  float const sx = (iconX + index * (iconSize + iconSpace)) * scale, sy = iconY * scale;
  int const side = (int)std::lrintf(iconSize * scale);
  std::vector<unsigned char> pixels;
  if (!manager->skinImage().copyFramePixels((int)std::lrintf(sx), (int)std::lrintf(sy), side, side, pixels)) return;
  c.copySubImageFromBufferInRGBA(pixels.data(), 0, 0, side, side, side, side, (int)std::lrintf(x * scale),
                                 (int)std::lrintf(y * scale), QVTexture::isReverseRBNeeded());
}
