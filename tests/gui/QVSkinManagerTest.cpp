// The skin catalogue over descriptor files written by the test.
#include "gui/QVSkinManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/UserNotices.h"
#include "tests/support/SkinFiles.h"
#include "tests/support/TempDir.h"

namespace {

// Runs QVSkinManager over real XML descriptors in a temporary folder and checks which skins it
// catalogues and which skin or image it picks for a screen size. A test builds the text with
// descriptor() from Ratio and Image values, saves it through the fixture's write(), scans the
// folder with addSkinsFromFolder() and then queries the catalogue. The files must be on disk
// before the scan, because the scan is what fills the catalogue. Refusals are read back through
// the shared user notices.
struct Image {
  std::string name;
  int width, height;
};

struct Ratio {
  std::string attributes;  // e.g. aspectratio="1.333"
  std::vector<Image> images;
};

// The ratio attributes go into the tag as raw text, so an empty string yields an element with no
// aspectratio at all. Nothing is escaped: a name holding a quote or an ampersand would make
// malformed XML.
std::string descriptor(std::string const& name, int width, int height, std::vector<Ratio> const& ratios,
                       int version = 3) {
  std::string text = "<skin targetversion=\"" + std::to_string(version) + "\" skinname=\"" + name +
                     "\" screenwidth=\"" + std::to_string(width) + "\" screenheight=\"" + std::to_string(height) +
                     "\">\n<aspectratios_supported>\n";
  for (Ratio const& ratio : ratios) {
    text += "<aspectratio_supported name=\"r\" " + ratio.attributes + ">\n";
    for (Image const& image : ratio.images)
      text += "<image name=\"" + image.name + "\" resolutionx=\"" + std::to_string(image.width) +
              "\" resolutiony=\"" + std::to_string(image.height) + "\"/>\n";
    text += "</aspectratio_supported>\n";
  }
  return text + "</aspectratios_supported>\n</skin>\n";
}

// The ratio is 1.6 whatever screen size the skin itself declares, so tests about names and screen
// sizes need not care about images; one listed image is enough to be catalogued.
std::vector<Ratio> oneImage(std::string const& image = "a.png") { return {{"aspectratio=\"1.6\"", {{image, 1440, 900}}}}; }

// GoogleTest builds a new fixture for each test, so each one starts with an empty catalogue and
// its own temporary folder.
class QVSkinManagerTest : public ::testing::Test {
 protected:
  std::string folder(std::string const& name) {
    std::filesystem::create_directories(dir.path() / name);
    return dir.file(name);
  }
  void write(std::string const& folderPath, std::string const& file, std::string const& text) {
    writeFileText(folderPath + "/" + file, text);
  }

  TempDir dir;
  QVSkinManager catalogue;
};

TEST_F(QVSkinManagerTest, CataloguesOnlyVersion3XmlFilesWithAnImage) {
  std::string const skins = folder("skins");
  write(skins, "good.xml", descriptor("Good", 1440, 900, oneImage()));
  write(skins, "old.xml", descriptor("Old", 1440, 900, oneImage(), 2));
  write(skins, "upper.XML", descriptor("Upper", 1440, 900, oneImage()));
  write(skins, "noimage.xml", descriptor("Bare", 1440, 900, {{"aspectratio=\"1.6\"", {}}}));
  write(skins, "theme.xml", "<theme targetversion=\"3\"/>");
  write(skins, "broken.xml", "<skin targetversion=\"3\"");
  // Notices are shared between tests, so leftovers are dropped here; the take further down then
  // returns just what the scans below posted.
  takeUserNotices();
  catalogue.addSkinsFromFolder(skins, "[t]");
  catalogue.addSkinsFromFolder(dir.file("absent"), "[x]");
  EXPECT_EQ(catalogue.keys(), std::vector<std::string>{"Good [t]"});
  // Each refused skin is told once, however often the folder is scanned; an XML file that is
  // no skin at all is not. The files stay as they are.
  catalogue.addSkinsFromFolder(skins, "[t]");
  std::vector<std::string> told;
  for (std::string const& notice : takeUserNotices()) {
    for (char const* name : {"old.xml", "noimage.xml", "broken.xml", "theme.xml", "good.xml", "upper.XML"}) {
      // Matching on the full path keeps the check independent of the notice's wording. A skin told
      // by two notices would be pushed twice and fail the comparison.
      if (notice.find(skins + "/" + name) != std::string::npos) told.push_back(name);
    }
  }
  // Sorted so that the result does not depend on the order in which the files were scanned.
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{"broken.xml", "noimage.xml", "old.xml"}));
  EXPECT_EQ(readFileText(skins + "/broken.xml"), "<skin targetversion=\"3\"");
  TSkinDetails const* good = catalogue.getSkinDetails("Good [t]");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->xmlPath, skins + "/good.xml");
  EXPECT_EQ(good->screenWidth, 1440);
  EXPECT_EQ(catalogue.getSkinDetails("Old [t]"), nullptr);
}

TEST_F(QVSkinManagerTest, KeysCarryTheFolderTagAndTheLaterFileWins) {
  std::string const a = folder("a"), b = folder("b");
  write(a, "one.xml", descriptor("Same", 1024, 768, oneImage("first.png")));
  write(b, "two.xml", descriptor("Same", 1024, 768, oneImage("second.png")));
  catalogue.addSkinsFromFolder(a, "[zelk]");
  catalogue.addSkinsFromFolder(b, "[u]");
  EXPECT_EQ(catalogue.keys(), (std::vector<std::string>{"Same [u]", "Same [zelk]"}));
  // Folder b again, now under the first folder's tag: "Same [zelk]" already exists, so its entry
  // is replaced by b/two.xml and the total stays 2 instead of growing to 3.
  catalogue.addSkinsFromFolder(b, "[zelk]");
  EXPECT_EQ(catalogue.getTotalSkins(), 2);
  EXPECT_EQ(catalogue.getSkinDetails("Same [zelk]")->xmlPath, b + "/two.xml");
}

TEST_F(QVSkinManagerTest, ChoosesTheClosestAspectRatioAndTheWidestImageThatFits) {
  CommaLocaleScope comma;  // "1.778" must not read as 1
  std::string const skins = folder("skins");
  write(skins, "s.xml",
        descriptor("S", 1024, 640,
                   {{"aspectratio=\"1.333\"", {{"four.png", 1024, 768}}},
                    {"aspectratio=\"1.778\"", {{"w1024.png", 1024, 576}, {"w1440.png", 1440, 810},
                                               {"w2880.png", 2880, 1620}, {"late1440.png", 1440, 811}}},
                    {"", {{"default.png", 1280, 800}}}}));
  // With a null tag the key is the bare skin name, which is why the lookup below asks for "S".
  catalogue.addSkinsFromFolder(skins, nullptr);
  struct Case {
    int width, height;
    std::string image;
    int imageWidth;
  } const cases[] = {
      {1440, 900, "default.png", 1280},  // a missing ratio counts as 1.6: exact
      {1440, 810, "w1440.png", 1440},    // 1.778; an equal width later stays behind
      {1280, 720, "w1024.png", 1024},
      {1024, 768, "four.png", 1024},
      {800, 1600, "", 0},                // no ratio within 1.0
      {1000, 563, "", 0},                // 1.778 but no image narrow enough
  };
  for (Case const& c : cases) {
    TSkinChoice choice;
    // True means only that the skin is known. Whether an image fits is a separate question, which
    // usable() answers.
    ASSERT_TRUE(catalogue.getBestSkinDetailsForResolution("S", c.width, c.height, choice));
    // Without a fitting image the path is still the folder plus a slash, so a caller cannot test
    // it for emptiness.
    EXPECT_EQ(choice.imagePath, skins + "/" + c.image) << c.width << "x" << c.height;
    EXPECT_EQ(choice.imageWidth, c.imageWidth);
    EXPECT_EQ(choice.usable(), c.imageWidth > 0);
    EXPECT_EQ(choice.xmlPath, skins + "/s.xml");
  }
  TSkinChoice none;
  EXPECT_FALSE(catalogue.getBestSkinDetailsForResolution("Unknown", 1440, 900, none));
}

TEST_F(QVSkinManagerTest, ChoosesThe1778RatioOnA1440By900Display) {
  std::string const skins = folder("skins");
  write(skins, "s.xml",
        descriptor("S", 1024, 640,
                   {{"aspectratio=\"1.333\"", {{"four.png", 1024, 768}}},
                    {"aspectratio=\"1.778\"", {{"wide.png", 1280, 720}}}}));
  catalogue.addSkinsFromFolder(skins, nullptr);
  TSkinChoice choice;
  // 1440 / 900 is 1.6, which lies 0.178 from 1.778 but 0.267 from 1.333, so the wide ratio wins
  // without an exact match, and its 1280 wide image fits into 1440.
  ASSERT_TRUE(catalogue.getBestSkinDetailsForResolution("S", 1440, 900, choice));
  EXPECT_EQ(choice.imagePath, skins + "/wide.png");
}

TEST_F(QVSkinManagerTest, BestSkinPrefersTheNamedOneElseTheLargestThatFits) {
  CommaLocaleScope comma;  // names and numbers must not follow the locale
  std::string const skins = folder("skins");
  write(skins, "small.xml", descriptor("Small", 1024, 600, oneImage()));
  write(skins, "big.xml", descriptor("Big", 1920, 1080, oneImage()));
  write(skins, "mid.xml", descriptor("Mid", 1440, 900, oneImage()));
  write(skins, "mid2.xml", descriptor("Another", 1440, 900, oneImage()));
  write(skins, "default.xml", descriptor("Velmorant 1", 2560, 1600, oneImage()));
  catalogue.addSkinsFromFolder(skins, "[t]");
  // The named skin is returned although its 2560x1600 screen exceeds 1280x800: a matching name
  // overrides the size check. The name is given without the folder tag.
  EXPECT_EQ(catalogue.getBestSkinForResolution("VELMORANT 1", 1280, 800), "Velmorant 1 [t]") << "case ignored";
  // Big is too large for 1600x1000. Another and Mid both cover 1440 x 900 = 1,296,000 pixels
  // against 614,400 for Small, so the tie is settled by key.
  EXPECT_EQ(catalogue.getBestSkinForResolution("Nope", 1600, 1000), "Another [t]") << "equal areas: key order";
  // A skin exactly as large as the display still counts as fitting.
  EXPECT_EQ(catalogue.getBestSkinForResolution("", 1920, 1080), "Big [t]");
  EXPECT_EQ(catalogue.getBestSkinForResolution("", 800, 600), "");
  EXPECT_EQ(QVSkinManager().getBestSkinForResolution("", 1920, 1080), "");
}

TEST_F(QVSkinManagerTest, PartialFileNamePrefersTheExactFileName) {
  std::string const skins = folder("skins");
  write(skins, "darkblue.xml", descriptor("A Blue", 1024, 600, oneImage()));
  write(skins, "dark.xml", descriptor("B Dark", 1024, 600, oneImage()));
  catalogue.addSkinsFromFolder(skins, nullptr);
  // Both file names contain "dark" and "A Blue" comes first in key order, so simply taking the
  // first partial match would return the wrong skin.
  EXPECT_EQ(catalogue.getSkinFromPartialFilename("dark"), "B Dark");
  EXPECT_EQ(catalogue.getSkinFromPartialFilename("kblu"), "A Blue");
  EXPECT_EQ(catalogue.getSkinFromPartialFilename("Dark"), "") << "file names keep their case";
}

TEST_F(QVSkinManagerTest, ImageNamesCannotLeaveTheSkinFolder) {
  struct Case {
    char const* name;
    // Dots are refused only where ".." is a whole path component; inside a longer name they are
    // ordinary characters.
    bool allowed;
  } const cases[] = {{"skin.png", true},      {"hd/skin.png", true}, {"..skin.png", true}, {"a../b.png", true},
                     {"/etc/passwd", false},  {"../x.png", false},   {"hd/../../x.png", false},
                     {"hd/..", false},        {"..", false},         {"", false}};
  for (Case const& c : cases) EXPECT_EQ(QVSkinManager::isConfinedImageName(c.name), c.allowed) << c.name;

  std::string const skins = folder("skins");
  write(skins, "escape.xml", descriptor("Escape", 1024, 600, {{"aspectratio=\"1.6\"", {{"../../outside.png", 1440, 900}}}}));
  write(skins, "mixed.xml",
        descriptor("Mixed", 1024, 600,
                   {{"aspectratio=\"1.6\"", {{"/tmp/abs.png", 1440, 900}, {"inside.png", 1280, 800}}}}));
  catalogue.addSkinsFromFolder(skins, nullptr);
  EXPECT_EQ(catalogue.getSkinDetails("Escape"), nullptr) << "no image left: not a skin";
  TSkinChoice choice;
  // The absolute name is the wider image and would fit, but it is dropped, which leaves the 1280
  // wide one. A refused name costs the skin only that image as long as another remains.
  ASSERT_TRUE(catalogue.getBestSkinDetailsForResolution("Mixed", 1440, 900, choice));
  EXPECT_EQ(choice.imagePath, skins + "/inside.png");
}

}  // namespace
