/*
 * Holds the item's special members and cuts its strings to size without splitting a UTF-8
 * character.
 */
#include "gui_nodes/video/QVOverlayItem.h"

#include "gui_nodes/video/QVTickerRenderer.h"
#include "gui_nodes/video/QVVideoSimpleRenderer.h"
#include "opengl_directx/QVTexture.h"

// Defined here because the unique_ptr members need the complete player and texture types.
TOverlayItem::TOverlayItem() = default;
TOverlayItem::~TOverlayItem() = default;
TOverlayItem::TOverlayItem(TOverlayItem&&) noexcept = default;
TOverlayItem& TOverlayItem::operator=(TOverlayItem&&) noexcept = default;

// With maxBytes 2, the bytes 61 C3 A9 give 61 alone: A9 is a continuation byte, so end steps back
// to C3.
std::string_view cutOnCharacterBoundary(std::string_view utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  std::size_t end = maxBytes;
  // Back over continuation bytes (10xxxxxx) to the start of the character that did not fit.
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end);
}

void TOverlayItem::setText(std::string_view utf8) { text = cutOnCharacterBoundary(utf8, kTextBytes - 1); }
void TOverlayItem::setFontName(std::string_view utf8) { fontName = cutOnCharacterBoundary(utf8, kFontNameBytes - 1); }
