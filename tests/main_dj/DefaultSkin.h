// Our default skin as the build lays it out (its layout in build/resources/skins, its pictures
// in a folder there), chosen for a 1920 x 1080 display.
#pragma once

#include <filesystem>
#include <string>

#include "gui/QVSkinManager.h"
#include "tests/support/TestPaths.h"

// False when the build has not made the skin.
inline bool findDefaultSkin(TSkinChoice& choice) {
  std::filesystem::path const folder = std::filesystem::path(testpaths::builtResources()) / "skins";
  QVSkinManager catalogue;
  if (std::filesystem::is_directory(folder)) catalogue.addSkinsFromFolder(folder.string(), "");
  for (std::string const& key : catalogue.keys()) {
    if (key.rfind("Velmorant 1", 0) == 0) return catalogue.getBestSkinDetailsForResolution(key, 1920, 1080, choice);
  }
  return false;
}
