// Reading a node's place, sprites and states from its skin attributes. Kept apart from the
// drawing code: the skin's text-style names and the drawing canvas's are separate enums.
#include "common/QVParameterList.h"
#include "gui_nodes/QVDrawNode.h"

namespace {

// An unset sprite origin (-1 on both the skin's and our side) takes the given fallback.
void fallBack(float& x, float& y, float fallbackX, float fallbackY) {
  if (x == -1.0f) x = fallbackX;
  if (y == -1.0f) y = fallbackY;
}

float readCoordinate(CQVParameterList const& attributes, char const* name) {
  return static_cast<float>(attributes.GetInt(name, -1));
}

}  // namespace

void QVDrawNode::readSpriteOrigins(CQVParameterList& attributes) {
  upX = readCoordinate(attributes, "upx");
  upY = readCoordinate(attributes, "upy");
  overX = readCoordinate(attributes, "overx");
  overY = readCoordinate(attributes, "overy");
  downX = readCoordinate(attributes, "downx");
  downY = readCoordinate(attributes, "downy");
  selX = readCoordinate(attributes, "selx");
  selY = readCoordinate(attributes, "sely");
  overSelX = readCoordinate(attributes, "overselx");
  overSelY = readCoordinate(attributes, "oversely");
  downSelX = readCoordinate(attributes, "downselx");
  downSelY = readCoordinate(attributes, "downsely");
  maskX = readCoordinate(attributes, "maskx");
  maskY = readCoordinate(attributes, "masky");
  // A skin gives only the sprites that differ: each unselected state falls back on the one
  // before it, starting from the node's own place; the selected states likewise.
  fallBack(upX, upY, posX, posY);
  fallBack(overX, overY, upX, upY);
  fallBack(downX, downY, overX, overY);
  fallBack(selX, selY, posX, posY);
  fallBack(overSelX, overSelY, selX, selY);
  fallBack(downSelX, downSelY, overSelX, overSelY);
}

void QVDrawNode::refreshCoordinates(CQVParameterList* attributes) {
  if (attributes == nullptr) return;
  zorder = attributes->GetInt("zorder", 0);
  bool const hidden = attributes->GetBool("hidden", false);
  bool const disabled = attributes->GetBool("disabled", false);
  hiddenAttribute = hidden ? 1 : 0;
  disabledAttribute = disabled ? 1 : 0;
  width = readCoordinate(*attributes, "width");
  height = readCoordinate(*attributes, "height");
  posX = readCoordinate(*attributes, "posx");
  posY = readCoordinate(*attributes, "posy");
  int const size = attributes->GetInt("size", -1);
  if (size > 0) width = height = static_cast<float>(size);
  readSpriteOrigins(*attributes);
  QVString const skinHint = attributes->GetStr("hint", QVString());
  if (!skinHint.isEmpty()) hint = skinHint;
  pressed[0] = pressed[1] = pressed[2] = 0;
  hovered = 0;
  enable(disabled ? 0 : 1, false);
  show(hidden ? 0 : 1, false);
}
