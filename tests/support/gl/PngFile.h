// Writes 8-bit RGBA pictures as PNG files, for read-backs kept beside failed test output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `rgba` holds width x height x 4 bytes, top row first. False when the file cannot be written.
bool writePngFile(std::string const& path, std::vector<uint8_t> const& rgba, int width, int height);
