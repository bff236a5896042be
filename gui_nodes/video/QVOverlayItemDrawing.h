// Drawing overlay items over the video mix and freeing them. Render thread only (except
// freeing an item that was never drawn, which has no textures).
#pragma once

struct TOverlayItem;
struct TOverlayPage;

// Whether a pass with the given draw-suppression argument draws an item of `showMode`.
bool overlayItemShown(int showMode, int suppress);

// Where an item is drawn, in drawFull's units: centre (x, y) and size (w, h).
struct OverlayPlacement {
  double x, y, w, h;
};
// The item's placement in the page (null: the whole output), keeping the picture's aspect
// when asked; the centre in -1..1 for OpenGL, else in the other engine's -2..2 by -1.5..1.5.
// An item whose picture size is not known yet keeps its own size.
OverlayPlacement placeOverlayItem(TOverlayItem const& item, TOverlayPage const* page, bool opengl, float outputWidth,
                                  float outputHeight);

// Whether drawing an item again draws what it drew: a text or picture of one frame that does
// not move. Clips, tickers, the live picture, animated pictures and moving items change with
// every pass.
bool overlayItemIsStill(TOverlayItem const& item);

// Draws one item: makes its textures at the first draw, advances its animation, and draws
// its picture, clip player, ticker or live picture.
void displayOverlayItem(TOverlayItem* item, TOverlayPage const* page, int opengl, float outputWidth,
                        float outputHeight, double dt, int keepStill, int suppress);
void displayOverlayItems(TOverlayItem* items, int count, int keepStill, int opengl, int outputWidth,
                         int outputHeight, double dt);

// Frees an item's graphics (render thread) and/or its data; notify() hears of each first.
void freeOverlayItem(TOverlayItem& item, bool freeGraphics, bool freeData);
