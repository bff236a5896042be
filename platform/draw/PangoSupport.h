// Pieces shared by the text measuring and the canvas's text drawing, so that both lay text
// out with the same font description and the same font options (a measured width must be
// the width that is drawn).
#pragma once

#include <pango/pangocairo.h>

#include "platform/draw/TextFonts.h"

// A new description for the font; the caller frees it with pango_font_description_free.
PangoFontDescription* newPangoDescription(TextFont const& font);

// Unhinted metrics and outlines: positions scale exactly with the canvas's scale factor.
void applyTextFontOptions(PangoContext* context);

// A layout of the text in the font, wrapped at wrapWidth pixels when it is above 0, with
// `spacing` pixels between lines. The caller unrefs it.
PangoLayout* newTextLayout(PangoContext* context, TextFont const& font, char const* utf8, double wrapWidth,
                           double spacing);
