// Our default skin as the build lays it out (its layout in build/resources/skins, its pictures
// in a folder there), chosen for a 1920 x 1080 display.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/QVSkinManager.h"
#include "tests/support/TestPaths.h"

// False when the build has not made the skin; a skin that is there but gives no choice for the
// display is a failure of the test as well.
inline bool findDefaultSkin(TSkinChoice& choice) {
  std::filesystem::path const folder = std::filesystem::path(testpaths::builtResources()) / "skins";
  QVSkinManager catalogue;
  if (std::filesystem::is_directory(folder)) catalogue.addSkinsFromFolder(folder.string(), "");
  for (std::string const& key : catalogue.keys()) {
    if (key.rfind("Velmorant 1", 0) != 0) continue;
    if (catalogue.getBestSkinDetailsForResolution(key, 1920, 1080, choice)) return true;
    ADD_FAILURE() << "no choice of the default skin for 1920 x 1080: " << key;
    return false;
  }
  return false;
}
