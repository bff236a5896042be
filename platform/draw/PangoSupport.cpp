/*
 * Builds the Pango description, font options and layout from a TextFont. newTextLayout makes its
 * own description through newPangoDescription, while the context's options are applied separately
 * by applyTextFontOptions. The fakeBold and fakeSlant flags are not read here.
 */
#include "platform/draw/PangoSupport.h"

#include <cmath>

PangoFontDescription* newPangoDescription(TextFont const& font) {
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, font.family.c_str());
  // Absolute size is in device units, not points, so no resolution scaling applies: 12.5 pixels
  // becomes 12800 Pango units.
  pango_font_description_set_absolute_size(description, font.pixelSize * PANGO_SCALE);
  pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return description;
}

void applyTextFontOptions(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  // Pango rounds glyph positions to whole units by default, even with metric hinting off.
  pango_context_set_round_glyph_positions(context, FALSE);
}

PangoLayout* newTextLayout(PangoContext* context, TextFont const& font, char const* utf8, double wrapWidth,
                           double spacing) {
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* description = newPangoDescription(font);
  pango_layout_set_font_description(layout, description);
  // The layout holds its own copy.
  pango_font_description_free(description);
  if (wrapWidth > 0) {
    // Left unset, the width stays -1, which means no wrapping.
    pango_layout_set_width(layout, static_cast<int>(std::lround(wrapWidth * PANGO_SCALE)));
    // A word wider than the line breaks between characters.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_spacing(layout, static_cast<int>(std::lround(spacing * PANGO_SCALE)));
  pango_layout_set_text(layout, utf8, -1);
  return layout;
}
