// A colour as four floats, red, green, blue and alpha, each 0.0 to 1.0. Skins, overlays and
// controls pass colours around in this form; the text form ("#RRGGBB[AA]") lives in
// common/XMLHelpers.h.
#pragma once

struct QVColorFloat {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;
};
