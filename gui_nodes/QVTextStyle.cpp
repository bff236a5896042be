/*
 * Loads text settings from skin attributes and prepares a canvas with them; read() has to run
 * before paintBackground() for the skin's colours to show.
 */
#include "gui_nodes/QVTextStyle.h"

#include "common/QVParameterList.h"
#include "gui/QVDrawContext.h"

void QVTextStyle::read(CQVParameterList& attributes) {
  // All fields are assigned with a fallback, so a second read() keeps nothing from the first.
  transparent = attributes.GetBool("transparent", false);
  backColor = attributes.GetColorFloat("backcolor", nullptr);
  fontColor = attributes.GetColorFloat("fontcolor", nullptr);
  fontName = attributes.GetStr("fontname", QVString("Arial"));
  fontSize = attributes.GetFloat("fontsize", 12.0f);
  align = static_cast<textAlign>(attributes.GetTextAlign("fontalign", alignNone));
  style = static_cast<textStyle>(attributes.GetTextStyle("fontstyle", styleNone));
}

void QVTextStyle::paintBackground(QVDrawContext& canvas, float w, float h) const {
  canvas.clear();
  if (!transparent) {
    canvas.setFillColor(backColor.r, backColor.g, backColor.b, backColor.a);
    canvas.beginPath();
    canvas.drawFilledRect(0, 0, w, h);
    canvas.fill();
  }
  canvas.setFontColor(fontColor.r, fontColor.g, fontColor.b, fontColor.a);
}
