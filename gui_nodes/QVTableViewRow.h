// QVTableViewRow: one cached row of a QVTableView, a plain record the table owns. It lives in
// the table's used list while its index is visible and in the free pool otherwise, keeping its
// canvas and textures so that scrolling reuses them instead of allocating.
#pragma once

#include <memory>

#include "common/QVString.h"
#include "gui/QVDrawContext.h"
#include "opengl_directx/QVTexture.h"

struct QVTableViewRow {
  enum ArtworkState { kArtworkNone = 0, kArtworkRequested = 1, kArtworkFilled = 2 };

  int index = -1;
  int width = 0;   // logical
  int height = 0;  // logical
  std::unique_ptr<QVDrawContext> canvas;
  std::unique_ptr<QVTexture> texture;
  int dirty = 0;
  int artworkState = kArtworkNone;
  std::unique_ptr<QVTexture> artworkTexture;
  QVString artworkKey;
};
