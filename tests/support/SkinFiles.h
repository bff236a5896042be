// Skin fixtures written by the tests themselves: small PNG pictures, layout and descriptor
// files, and a scope that switches the process to a locale with a decimal comma (every
// number read from or written for a skin must ignore it).
#pragma once

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/gl/PngFile.h"

// A plain picture of width x height, opaque grey.
inline bool writeSkinPng(std::string const& path, int width, int height) {
  return writePngFile(path, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 128), width, height);
}

// A layout file: `rootAttributes` go on the root element, `elements` into one main window.
inline std::string skinLayoutText(std::string const& rootAttributes, std::string const& elements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin " + rootAttributes + ">\n<window action=\"main\">\n" +
         elements + "\n</window>\n</skin>\n";
}

class CommaLocaleScope {
 public:
  CommaLocaleScope() {
    char const* current = std::setlocale(LC_ALL, nullptr);
    saved_ = current ? current : "C";
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~CommaLocaleScope() { std::setlocale(LC_ALL, saved_.c_str()); }
  CommaLocaleScope(CommaLocaleScope const&) = delete;
  CommaLocaleScope& operator=(CommaLocaleScope const&) = delete;
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};
