// Preparing an overlay item's pictures in memory, before it goes to the render thread: a
// text rendered into one flat-coloured picture whose alpha is the text's coverage; a still
// image (scaled to at most 1024 wide when opaque, to sides that are multiples of 4); every
// frame of an animated GIF, composited at the frame's offset with its disposal, at most
// TOverlayItem::kMaxTextures of them. Pixels are stored in the texture engine's byte order
// (B,G,R(,A) for OpenGL, R,G,B(,A) for the other engine).
//
// Texts share one 4096 x 512 drawing, guarded by a lock, so any thread may prepare items;
// texts larger than the drawing are clipped to it.
#pragma once

struct TOverlayItem;

// False, with no picture, when the text measures empty.
bool renderTextAndCreateMemoryObject(TOverlayItem& item);
// A text item's picture, or an image item's pictures from the file named by its text; false
// (logged for a file) when there is none. `force4Bytes` keeps an alpha byte for opaque images.
bool loadOverlayItemDataFromDisk(TOverlayItem& item, bool force4Bytes);
