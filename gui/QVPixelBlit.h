// Pixel rectangle routines over buffers of 4 bytes a pixel with tightly packed rows (widths
// and heights in pixels). Both rectangles are clipped to both buffers: a rectangle that
// starts at a negative position or runs past an edge copies only its part that lies inside
// the source and the destination. Pure functions, callable from any thread.
#pragma once

// dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3] for every pixel; src and
// dst may be the same buffer. `bytes` counts bytes.
void convertColorBufferFromARGBtoRGBA(unsigned char const* src, unsigned char* dst, int bytes);

// Copies a w x h rectangle from (srcX, srcY) to (dstX, dstY), exchanging bytes 0 and 2 of
// every pixel when swapRB.
void rgbaBlit(unsigned char const* src, int srcX, int srcY, int srcWidth, int srcHeight, unsigned char* dst,
              int dstX, int dstY, int dstWidth, int dstHeight, int w, int h, bool swapRB);

// Blends a w x h rectangle over the destination by the source alpha; the destination keeps
// the larger of the two alphas.
void rgbaBlitWithAlpha(unsigned char const* src, int srcX, int srcY, int srcWidth, int srcHeight,
                       unsigned char* dst, int dstX, int dstY, int dstWidth, int dstHeight, int w, int h,
                       bool swapRB);
