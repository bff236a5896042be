// QVSkinManager: the catalogue of installed skins. Each skin folder is scanned with a tag;
// every descriptor (".xml") with target version 3 and at least one aspect ratio that lists an
// image is catalogued under "<skin name> <tag>". The catalogue answers which skins exist, where
// a skin's layout is, which skin suits a display and which image variant to load for it.
//
// Descriptors are outside input: an image name that is absolute or climbs out of the
// descriptor's folder ("..") is refused, so a skin can only name files inside its folder.
//
// Threads: filled on the main thread at start-up; read from the main thread and, for a skin
// change asked by a script, the render thread. It takes no lock: it is never changed while
// being read (the scan runs once, before the first skin loads).
#pragma once

#include <map>
#include <string>
#include <vector>

struct TSkinImage {
  std::string name;  // relative to the descriptor's folder
  int resolutionX = -1;
  int resolutionY = -1;
};

struct TSkinAspectRatio {
  std::string name;
  float aspectRatio = 1.6f;
  std::vector<TSkinImage> images;
};

struct TSkinDetails {
  std::string name;
  std::string xmlPath;
  int screenWidth = 0;
  int screenHeight = 0;
  std::vector<TSkinAspectRatio> aspectRatios;
};

// The image variant chosen for a display. An empty imageName (imagePath ending in "/") and a
// size of 0 x 0 mean that no variant fits.
struct TSkinChoice {
  std::string xmlPath;
  std::string imagePath;
  int imageWidth = 0;
  int imageHeight = 0;
  bool usable() const { return imageWidth > 0 && imageHeight > 0; }
};

class QVSkinManager {
 public:
  // A descriptor's aspect ratio below 1 or absent counts as this.
  static constexpr float kDefaultAspectRatio = 1.6f;

  int getTotalSkins() const { return static_cast<int>(skins_.size()); }
  std::vector<std::string> keys() const;

  // Catalogues every file of `folder` whose name ends in ".xml" (case matters); a later file
  // with the same key replaces the earlier entry. A missing folder adds nothing.
  void addSkinsFromFolder(std::string const& folder, char const* tag);

  // Reads one descriptor. False when it is not a skin (unreadable, other root, target version
  // other than 3) or, with aspect ratios read, none of them lists an image.
  static bool processXmlFile(std::string const& path, char const* tag, TSkinDetails& details, std::string& key,
                             bool withAspectRatios);

  // Null when the key is unknown.
  TSkinDetails const* getSkinDetails(std::string const& key) const;
  // The key of the skin whose descriptor file name (without folder and extension) equals
  // `text`, else the first whose descriptor path contains it; "" when none.
  std::string getSkinFromPartialFilename(std::string const& text) const;
  // The skin named `preferredName` (case ignored), else the largest design that fits the
  // display; "" when none fits.
  std::string getBestSkinForResolution(std::string const& preferredName, int width, int height) const;
  // The variant of skin `key` for a display; false for an unknown key.
  bool getBestSkinDetailsForResolution(std::string const& key, int width, int height, TSkinChoice& out) const;

  // True when `name` may be joined to a skin folder: relative and without a ".." component.
  static bool isConfinedImageName(std::string const& name);

 private:
  std::map<std::string, TSkinDetails> skins_;  // bytewise key order
};
