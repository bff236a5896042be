// TextFonts: font choice and text measuring over Pango and fontconfig, for the offscreen
// canvas. Callable from any thread: each thread measures with its own Pango font map and
// context (Pango's default font map is per thread), so the main thread and the render thread
// never share layout state.
//
// Styles are never synthesised by fontconfig: a face is asked for only when fontconfig says
// the family really has it; a missing bold or italic is reported, and the canvas fakes it
// (stroked outline, slant matrix) so that nothing is applied twice.
#pragma once

#include <string>

struct TextFont {
  std::string family;      // the family Pango is asked for
  double pixelSize = 0;    // em size in pixels
  bool bold = false;       // a real bold face is used
  bool italic = false;     // a real italic or oblique face is used
  bool fakeBold = false;   // bold was asked for but the family has none
  bool fakeSlant = false;  // italic was asked for but the family has none
};

struct TextFontMetrics {
  double ascent = 0;
  double descent = 0;
  double leading = 0;  // line height beyond ascent + descent; 0 when the font has no line gap
};

struct TextExtent {
  double width = 0;
  double height = 0;  // all lines laid out, line spacing included
  int lines = 0;
};

class TextFonts {
 public:
  // Resolves a family name for Pango: the name itself when an installed font carries it,
  // else "Liberation Sans", else (without it) "Helvetica" as fontconfig resolves it. Empty
  // when no font can be found at all.
  static std::string resolveFamily(std::string const& name);

  // Whether the family (as fontconfig matches it) has a real bold / italic face.
  static bool hasRealBold(std::string const& family);
  static bool hasRealItalic(std::string const& family);

  static TextFontMetrics metrics(TextFont const& font);

  // Lays the text out (wrapped at wrapWidth pixels when it is above 0) with line spacing
  // `leading` between lines and returns its logical size in pixels.
  static TextExtent measure(TextFont const& font, std::string const& utf8, double wrapWidth);
};
