// Skin descriptors in the catalogue: any file is catalogued or skipped, and every image path
// the catalogue hands out stays inside the descriptor's folder.
#include <string>

#include "gui/QVSkinManager.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const path = fuzz::writeInput("skin.xml", data, size);
  std::string const folder = path.substr(0, path.rfind('/'));
  QVSkinManager catalogue;
  catalogue.addSkinsFromFolder(folder, "[f]");
  int const sizes[][2] = {{1440, 900}, {1920, 1080}, {1024, 768}, {0, 0}, {800, 1280}};
  for (std::string const& key : catalogue.keys()) {
    for (auto const& display : sizes) {
      TSkinChoice choice;
      FUZZ_CHECK(catalogue.getBestSkinDetailsForResolution(key, display[0], display[1], choice), key);
      FUZZ_CHECK(choice.imagePath.rfind(folder + "/", 0) == 0, choice.imagePath);
      FUZZ_CHECK(QVSkinManager::isConfinedImageName(choice.imagePath.substr(folder.size() + 1)) || !choice.usable(),
                 choice.imagePath);
    }
    (void)catalogue.getSkinFromPartialFilename(key);
    (void)catalogue.getBestSkinForResolution(key, 1440, 900);
  }
  return 0;
}
