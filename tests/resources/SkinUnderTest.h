// The default skin as the build drew it (build/resources), read back for the tests: its
// layout elements with their attributes, and its pictures decoded.
#pragma once

#include <libxml/tree.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/XMLHelpers.h"
#include "gui/QVImageRawData.h"
#include "tests/support/TestPaths.h"

inline std::string const kBuiltResources = testpaths::builtResources();
inline std::string const kDefaultSkinDir = kBuiltResources + "/skins/Velmorant 1";
inline std::string const kDefaultLayout = kBuiltResources + "/skins/velmorant1.xml";
// The library mode: a layout of its own over the same pictures.
inline std::string const kLibraryLayout = kBuiltResources + "/skins/velmorant1-library.xml";
inline std::string const kDefaultImage = kDefaultSkinDir + "/velmorant1.png";
inline std::string const kDefaultImageX2 = kDefaultSkinDir + "/velmorant1-x2.png";

struct SkinElement {
  std::string tag;
  std::map<std::string, std::string> attributes;
  // The groups it sits in, outermost first, and whether each is hidden at start.
  std::vector<std::pair<std::string, bool>> groups;

  bool has(char const* name) const { return attributes.count(name) != 0; }
  std::string text(char const* name) const {
    auto const it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
  }
  int number(char const* name, int fallback = -1) const {
    auto const it = attributes.find(name);
    return it == attributes.end() ? fallback : std::atoi(it->second.c_str());
  }
  int deck() const { return number("deck", -1); }
  bool hidden() const {
    auto const it = attributes.find("hidden");
    if (it == attributes.end()) return false;
    std::string v = it->second;
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v == "yes" || v == "true";
  }
  // In a group hidden at start: a page shown over the screen's drawing.
  bool inHiddenGroup() const {
    for (auto const& [name, hiddenGroup] : groups)
      if (hiddenGroup) return true;
    return false;
  }
  // Pages are groups named "_page_<family>_<page>": two elements on different pages of one
  // family are never on screen together.
  bool exclusiveWith(SkinElement const& other) const {
    for (auto const& [a, ignoredA] : groups) {
      for (auto const& [b, ignoredB] : other.groups) {
        if (a.rfind("_page_", 0) != 0 || b.rfind("_page_", 0) != 0 || a == b) continue;
        if (a.substr(0, a.rfind('_')) == b.substr(0, b.rfind('_'))) return true;
      }
    }
    return false;
  }
};

// Every element inside the layout's windows, in document order, groups' children included.
inline void collectElements(xmlNode* first, std::vector<SkinElement>& out,
                            std::vector<std::pair<std::string, bool>> const& groups = {}) {
  for (xmlNode* node = first; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    SkinElement element;
    element.tag = reinterpret_cast<char const*>(node->name);
    element.groups = groups;
    for (xmlAttr const* attr = node->properties; attr != nullptr; attr = attr->next)
      element.attributes[reinterpret_cast<char const*>(attr->name)] = xmlAttributeText(attr);
    out.push_back(element);
    std::vector<std::pair<std::string, bool>> inner = groups;
    inner.emplace_back(element.text("action"), element.hidden());
    collectElements(node->children, out, inner);
  }
}

inline std::vector<SkinElement> defaultSkinElements(std::string const& layout = kDefaultLayout) {
  std::vector<SkinElement> out;
  xmlDoc* doc = readXmlDocument(layout.c_str());
  if (doc == nullptr) return out;
  for (xmlNode* window = xmlDocGetRootElement(doc)->children; window != nullptr; window = window->next) {
    if (window->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<char const*>(window->name), "window") == 0)
      collectElements(window->children, out);
  }
  closeXMLFile(doc);
  return out;
}

inline SkinElement const* findElement(std::vector<SkinElement> const& elements, std::string const& action,
                                      int deck = -1) {
  for (SkinElement const& element : elements) {
    if (element.text("action") == action && element.deck() == deck) return &element;
  }
  return nullptr;
}

// A decoded picture, R, G, B, A a pixel.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  explicit DecodedPicture(std::string const& path) {
    unsigned char** frames = nullptr;
    int frameCount = 0;
    bool hasAlpha = false;
    getImageRawData(path.c_str(), false, true, frames, frameCount, hasAlpha, width, height, false);
    if (frames == nullptr) return;
    if (frameCount > 0 && frames[0] != nullptr && width > 0 && height > 0)
      rgba.assign(frames[0], frames[0] + static_cast<size_t>(width) * height * 4);
    for (int i = 0; i < frameCount; ++i) delete[] frames[i];
    delete[] frames;
  }
  // R, G, B, A at (x, y).
  std::array<int, 4> at(int x, int y) const {
    uint8_t const* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};
