/*
 * Reads skin XML files into the catalogue skins_, keyed by skin name and optional tag, and chooses
 * from it what suits a display. addSkinsFromFolder passes each .xml file to processXmlFile, which
 * keeps only skins of the target version with at least one usable image; refused skins are
 * reported to the user. The lookups search skins_ alone, so folders have to be scanned first. A
 * key from getBestSkinForResolution or getSkinFromPartialFilename can then go to
 * getBestSkinDetailsForResolution, which picks the aspect ratio and image and builds the paths.
 */
#include "gui/QVSkinManager.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "common/UserNotices.h"
#include "common/XMLHelpers.h"

namespace {

constexpr int kTargetVersion = 3;

// The type is tested first because the children of a node also include the white space and
// comments between elements.
bool isElement(xmlNode const* node, char const* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<char const*>(node->name), name) == 0;
}

std::string attributeText(xmlNode* node, char const* name, bool* found = nullptr) {
  return decodeStrNode2(node, name, found).toStdString();
}

// Skin names are compared without case in the ASCII manner: the process locale must not
// decide whether "VELMORANT 1" names "Velmorant 1".
bool equalsIgnoringAsciiCase(std::string const& a, std::string const& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Taking the byte as unsigned leaves those above 127 unchanged, so accented letters in UTF-8
    // match only in the same case.
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "/skins/a.xml" gives "/skins". A path without a slash and a file directly under the root both
// give an empty text.
std::string folderOf(std::string const& path) {
  size_t const slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Cuts at the last dot only: "skins/velmorant.1.xml" gives "velmorant.1".
std::string fileStem(std::string const& path) {
  size_t const slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t const dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::vector<TSkinImage> readImages(xmlNode* ratioNode) {
  std::vector<TSkinImage> images;
  for (xmlNode* node = ratioNode->children; node != nullptr; node = node->next) {
    if (!isElement(node, "image")) continue;
    TSkinImage image;
    image.name = attributeText(node, "name");
    image.resolutionX = decodeIntNode(node, "resolutionx");
    image.resolutionY = decodeIntNode(node, "resolutiony");
    QVLOG("    image name='%s' resolutionx='%d' resolutiony='%d'", image.name.c_str(), image.resolutionX,
          image.resolutionY);
    // Checked here because getBestSkinDetailsForResolution later appends the name to the skin's
    // folder unchanged.
    if (!QVSkinManager::isConfinedImageName(image.name)) {
      QVLOG("    image name='%s' refused: it must stay inside the skin's folder", image.name.c_str());
      continue;
    }
    images.push_back(std::move(image));
  }
  return images;
}

void readAspectRatios(xmlNode* root, std::vector<TSkinAspectRatio>& out) {
  for (xmlNode* list = root->children; list != nullptr; list = list->next) {
    if (!isElement(list, "aspectratios_supported")) continue;
    for (xmlNode* node = list->children; node != nullptr; node = node->next) {
      if (!isElement(node, "aspectratio_supported")) continue;
      TSkinAspectRatio ratio;
      ratio.name = attributeText(node, "name");
      bool found = false;
      float const value = decodeFloatNode(node, "aspectratio", &found);
      // A missing ratio, or one below 1 such as 0.75, is replaced by the default, so portrait
      // ratios cannot be declared.
      ratio.aspectRatio = (found && value >= 1.0f) ? value : QVSkinManager::kDefaultAspectRatio;
      QVLOG("  aspectratio name='%s' aspectratio='%.3f'", ratio.name.c_str(), ratio.aspectRatio);
      ratio.images = readImages(node);
      QVLOG("    found %d images", static_cast<int>(ratio.images.size()));
      // A ratio without images is dropped; if none remains, processXmlFile refuses the whole skin.
      if (!ratio.images.empty()) out.push_back(std::move(ratio));
    }
  }
}

}  // namespace

bool QVSkinManager::isConfinedImageName(std::string const& name) {
  if (name.empty() || name[0] == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    // Only a whole component of two dots is refused: "img/../x.png" fails, while "..x.png" passes.
    // This looks at the text alone and does not touch the disk.
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

std::vector<std::string> QVSkinManager::keys() const {
  std::vector<std::string> out;
  for (auto const& [key, details] : skins_) out.push_back(key);
  return out;
}

bool QVSkinManager::processXmlFile(std::string const& path, char const* tag, TSkinDetails& details, std::string& key,
                                   bool withAspectRatios) {
  // Both outputs are reset first. A skin refused for lack of aspect ratios still leaves them
  // filled, so use them only after true.
  details = TSkinDetails();
  key.clear();
  xmlDoc* doc = nullptr;
  xmlNode* root = nullptr;
  if (!openXMLFile(path.c_str(), "skin", &doc, &root, 0, 0)) return false;
  if (decodeIntNode(root, "targetversion") != kTargetVersion) {
    closeXMLFile(doc);
    return false;
  }
  details.xmlPath = path;
  details.screenWidth = decodeIntNode(root, "screenwidth");
  details.screenHeight = decodeIntNode(root, "screenheight");
  details.name = attributeText(root, "skinname");
  // The name "Velmorant 1" with the tag "user" gives "Velmorant 1 user", which lets skins of the
  // same name from differently tagged folders stand side by side.
  key = tag != nullptr ? details.name + " " + tag : details.name;
  QVLOG("found xml skin name='%s', w=%d, h=%d, filename='%s', key='%s'", details.name.c_str(), details.screenWidth,
        details.screenHeight, path.c_str(), key.c_str());
  if (withAspectRatios) readAspectRatios(root, details.aspectRatios);
  // What is needed has been copied into details by now; root is not valid after this.
  closeXMLFile(doc);
  QVLOG("  found %d aspectratios", static_cast<int>(details.aspectRatios.size()));
  return !withAspectRatios || !details.aspectRatios.empty();
}

namespace {

// A file the catalogue refused that was meant as a skin: one that does not parse (it is in a
// skins folder and named .xml) or whose root is a skin. Other XML files are simply not skins.
bool meantAsSkin(std::string const& path) {
  xmlDoc* doc = readXmlDocument(path.c_str());
  if (doc == nullptr) return true;
  xmlNode* root = xmlDocGetRootElement(doc);
  bool const skin = root != nullptr && xmlStrcmp(root->name, BAD_CAST "skin") == 0;
  xmlFreeDoc(doc);
  return skin;
}

// Once per file and run, however often the folders are scanned.
void tellRefusedSkin(std::string const& path) {
  static std::mutex lock;
  static std::set<std::string> told;
  {
    std::lock_guard<std::mutex> guard(lock);
    // insert reports false for a path already told. The lock covers only the set and is released
    // before the notice is posted.
    if (!told.insert(path).second) return;
  }
  postUserNotice("The skin '" + path +
                 "' could not be read (it is damaged, or made for another version) and is not offered. "
                 "The file is left as it is.");
}

}  // namespace

void QVSkinManager::addSkinsFromFolder(std::string const& folder, char const* tag) {
  void* handle = nullptr;
  QVString entry;
  bool isFolder = false;
  if (!findFirst(QVString::fromUtf8(folder), "*.xml", &handle, &entry, &isFolder)) return;
  do {
    std::string const path = folder + "/" + entry.toStdString();
    // continue in a do-while jumps to the condition, so findNext still moves on. The length test
    // keeps size() - 4 from wrapping around.
    if (isFolder || path.size() < 4 || path.compare(path.size() - 4, 4, ".xml") != 0) continue;
    TSkinDetails details;
    std::string key;
    if (processXmlFile(path, tag, details, key, true)) {
      // A later file with the same key replaces the earlier one, so the order in which folders are
      // scanned matters.
      skins_[key] = std::move(details);
    } else if (meantAsSkin(path)) {
      QVLOG("error: the skin '%s' is refused", path.c_str());
      tellRefusedSkin(path);
    }
  } while (findNext(handle, &entry, &isFolder));
  findClose(handle);
}

TSkinDetails const* QVSkinManager::getSkinDetails(std::string const& key) const {
  auto const it = skins_.find(key);
  // The pointer leads into the map: it lasts while the entry does, but a new scan may replace what
  // it points to.
  return it == skins_.end() ? nullptr : &it->second;
}

// An exact file stem in any skin beats a partial match, hence two passes. The second searches the
// whole path, folders included, and an empty text fits any path. Ties go to the first key in
// sorted order.
std::string QVSkinManager::getSkinFromPartialFilename(std::string const& text) const {
  for (auto const& [key, details] : skins_) {
    if (fileStem(details.xmlPath) == text) return key;
  }
  for (auto const& [key, details] : skins_) {
    if (details.xmlPath.find(text) != std::string::npos) return key;
  }
  return std::string();
}

std::string QVSkinManager::getBestSkinForResolution(std::string const& preferredName, int width, int height) const {
  if (!preferredName.empty()) {
    for (auto const& [key, details] : skins_) {
      // A preferred skin wins even when it is larger than the display. Its plain name is compared,
      // without the tag, so the first matching key is returned.
      if (equalsIgnoringAsciiCase(details.name, preferredName)) return key;
    }
  }
  std::string best;
  // Starts below zero so that a skin with an area of 0 can still be chosen over none.
  long long bestArea = -1;
  for (auto const& [key, details] : skins_) {
    if (details.screenWidth > width || details.screenHeight > height) continue;
    long long const area = static_cast<long long>(details.screenWidth) * details.screenHeight;
    // On a 1920 x 1080 display, 1280 x 720 (921600) beats 1024 x 768 (786432). Equal areas keep
    // the first key.
    if (area > bestArea) {
      bestArea = area;
      best = key;
    }
  }
  return best;
}

bool QVSkinManager::getBestSkinDetailsForResolution(std::string const& key, int width, int height,
                                                    TSkinChoice& out) const {
  out = TSkinChoice();
  TSkinDetails const* details = getSkinDetails(key);
  if (details == nullptr) return false;
  float const displayRatio = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
  TSkinAspectRatio const* ratio = nullptr;
  // Also the limit: a ratio that differs by 1 or more is never taken. 1920 x 1080 is 1.778, so 1.6
  // (off by 0.178) beats 1.333 (off by 0.444).
  float bestDifference = 1.0f;
  for (TSkinAspectRatio const& candidate : details->aspectRatios) {
    QVLOG("    aspectratio=%.3f", candidate.aspectRatio);
    float const difference = std::fabs(displayRatio - candidate.aspectRatio);
    if (difference < bestDifference) {
      bestDifference = difference;
      ratio = &candidate;
    }
  }
  TSkinImage const* image = nullptr;
  if (ratio != nullptr) {
    for (TSkinImage const& candidate : ratio->images) {
      QVLOG("    image w=%d h=%d", candidate.resolutionX, candidate.resolutionY);
      // Only the width is compared. The widest image that is not wider than the display wins, and
      // the first of equals is kept.
      if (candidate.resolutionX > width) continue;
      if (image == nullptr || candidate.resolutionX > image->resolutionX) image = &candidate;
    }
  }
  std::string const imageName = image != nullptr ? image->name : std::string();
  if (image != nullptr) {
    out.imageWidth = image->resolutionX;
    out.imageHeight = image->resolutionY;
  }
  QVLOG("best skin/aspect-ratio/resolution we found: '%s' / %.3f / %d x %d (image:'%s')", key.c_str(),
        ratio != nullptr ? ratio->aspectRatio : 0.0f, out.imageWidth, out.imageHeight, imageName.c_str());
  // Without a fitting image this path ends in a slash and the image size stays as reset, yet the
  // result is still true: it says only that the key exists. Callers that need the image must check
  // for that.
  out.imagePath = folderOf(details->xmlPath) + "/" + imageName;
  out.xmlPath = details->xmlPath;
  QVLOG("xml='%s', img='%s'", out.xmlPath.c_str(), out.imagePath.c_str());
  return true;
}
