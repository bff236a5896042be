// Image files and in-memory pictures turned into raw pixel arrays ready for a texture
// upload. Decoding needs no display: PNG, JPEG and GIF are recognised by their content; any
// other format, a damaged file or a picture over 8192 x 8192 pixels is refused with a log
// line and reported as width and height 0 with no data.
//
// Output rows run top to bottom without padding. With alpha (hasAlpha true): R, G, B, A, 4
// bytes a pixel, straight alpha. Without: R, G, B, 3 bytes a pixel, packed at the start of a
// buffer that is still allocated at 4 bytes a pixel. swapRB exchanges bytes 0 and 2 of every
// pixel, never alpha. Every buffer is new[]'d, zero-filled, and belongs to the caller, as
// does the file form's array of frame pointers (which has at least 2 entries).
//
// Frames of an animated GIF (file form, name ending in "gif") come composited at the
// animation's size. When no frame has a transparent pixel, pure magenta (255, 0, 255) in an
// animation frame becomes transparent. No shared state: callable from any thread.
#pragma once

// keepFullRowStride is accepted for the callers' sake; frames always have the full width.
void getImageRawData(char const* path, bool keepFullRowStride, bool forceRGBA, unsigned char**& frames,
                     int& frameCount, bool& hasAlpha, int& width, int& height, bool swapRB);

// newWidth and newHeight both other than -1: the picture is rescaled to exactly that size.
void getImageRawData(char const* data, int size, bool keepFullRowStride, bool forceRGBA, unsigned char*& pixels,
                     bool& hasAlpha, int& width, int& height, int& byteCount, int newWidth, int newHeight,
                     bool swapRB);
