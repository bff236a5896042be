// Recognising an image file by its content and reading its pixel size from the header,
// before any decoder allocates anything. Only PNG, JPEG and GIF are recognised. Pure
// functions over bytes, callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ImageFormat { Unknown, Png, Jpeg, Gif };

ImageFormat sniffImageFormat(uint8_t const* data, size_t size);

// The picture's size as its header states it (a GIF's logical screen); false when the
// header is cut short or malformed.
bool readImageDimensions(ImageFormat format, uint8_t const* data, size_t size, int& width, int& height);
