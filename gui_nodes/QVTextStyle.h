// How a skin control draws its text: colours, font and placement, read from the same skin
// attributes by every text-bearing control.
#pragma once

#include "common/QVColorFloat.h"
#include "common/QVString.h"
#include "common/TextAttributes.h"

class CQVParameterList;
class QVDrawContext;

struct QVTextStyle {
  bool transparent = false;
  QVColorFloat backColor;
  QVColorFloat fontColor;
  QVString fontName = "Arial";
  float fontSize = 12.0f;
  textAlign align = alignNone;
  textStyle style = styleNone;

  // "transparent", "backcolor", "fontcolor", "fontname", "fontsize", "fontalign", "fontstyle".
  void read(CQVParameterList& attributes);
  // Clears the canvas, fills w x h with the back colour unless transparent, and takes the
  // font colour for the text that follows.
  void paintBackground(QVDrawContext& canvas, float w, float h) const;
};
