/*
 * Tests the overlay list through its public calls: adding, moving and removing items, saving them
 * as XML and loading them back, and handing the enabled ones to a layer. The tests build lists
 * with listOf or twoItems, then compare names, file bytes or recorded calls. twoItems and
 * kTwoItemsBody belong together: the constant is the exact text saved for that list, so a change
 * to one needs the matching change in the other.
 */
#include "gui_nodes/video/QVSimpleOverlays.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "common/XMLHelpers.h"
#include "gui_nodes/video/QVOverlayItemSink.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::string> names(QVSimpleOverlays const& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.getTotalItems(); ++i) out.push_back(list.getItem(i)->nametext.toStdString());
  return out;
}

// add returns the index of the new item and -1 appends, so the items stand in the order given. All
// are enabled and differ from the defaults only in their name.
QVSimpleOverlays listOf(std::initializer_list<char const*> itemNames) {
  QVSimpleOverlays list;
  for (char const* name : itemNames) list.getItem(list.add(true, -1))->nametext = name;
  return list;
}

// Two items that between them use every attribute form.
QVSimpleOverlays twoItems() {
  QVSimpleOverlays list;
  // All writes through this reference are done before the next add, so nothing here depends on it
  // staying valid while the list grows.
  QVSimpleOverlays::Overlay& text = *list.getItem(list.add(true, -1));
  text.nametext = QVString::fromUtf8("Hello & <you>");
  text.fontstyle = styleItalicBold;
  text.align = alignTopRight;
  text.cr = 0.2f;
  text.posx = 0.125f;
  text.rotation = -12.5f;
  QVSimpleOverlays::Overlay& picture = *list.getItem(list.add(false, -1));
  picture.type = QVSimpleOverlays::kTypeImageOrVideo;
  picture.nametext = "Logo";
  // The two escaped bytes are one UTF-8 character. The dot after them also ends the hex escape; a
  // letter from a to f there would be read as part of it.
  picture.file = QVString::fromUtf8("/pics/logo \xC3\xBC.png");
  picture.align = alignNone;
  // One third has no finite decimal form, so it shows the precision of the file: six significant
  // digits, 0.333333.
  picture.width = 1.0f / 3.0f;
  picture.opacity = 0.75f;
  return list;
}

// Taken from the shared writer, so the byte comparisons check that a file starts with this header
// but not what the header says.
std::string header() {
  std::ostringstream out;
  writeXmlHeaderUTF8(out);
  return out.str();
}

// The index counts from 1 although getItem counts from 0. Alignment none and the default font
// style have no word of their own, so the second item carries "center" and "normal".
std::string const kTwoItemsBody =
    "<overlays version=\"1\">\n"
    "<overlay index=\"1\" enabled=\"1\" type=\"text\" nametext=\"Hello &amp; &lt;you&gt;\" file=\"\" font=\"Arial\" "
    "fontstyle=\"italicbold\" fontsize=\"48\" align=\"topright\" cr=\"0.2\" cg=\"1\" cb=\"1\" opacity=\"1\" "
    "posx=\"0.125\" posy=\"0.5\" width=\"0.25\" height=\"0.25\" rotation=\"-12.5\" />\n"
    "<overlay index=\"2\" enabled=\"0\" type=\"imageOrVideo\" nametext=\"Logo\" file=\"/pics/logo \xC3\xBC.png\" "
    "font=\"Arial\" fontstyle=\"normal\" fontsize=\"48\" align=\"center\" cr=\"1\" cg=\"1\" cb=\"1\" "
    "opacity=\"0.75\" posx=\"0.5\" posy=\"0.5\" width=\"0.333333\" height=\"0.25\" rotation=\"0\" />\n"
    "</overlays>\n";

// Binary mode keeps line ends as they are on disk. A file that can not be opened gives an empty
// string, which then fails the comparison.
std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RecordingLayer : QVOverlayItemSink {
  bool addItemText(std::string const& text, float, float, float, float, int fontsize, std::string const& font, float,
                   float, float, float, float, int, int) override {
    calls.push_back("text " + text + " " + font + " " + std::to_string(fontsize));
    return true;
  }
  bool addItemImageOrVideo(std::string const& file, float, float, float, float, float opacity, float,
                           int align) override {
    // The cast cuts off the fraction; 0.75 is exact in a float, so it is recorded as 75.
    calls.push_back("picture " + file + " " + std::to_string(static_cast<int>(opacity * 100)) + " " +
                    std::to_string(align));
    return true;
  }
  std::vector<std::string> calls;
};

}  // namespace

TEST(QVSimpleOverlaysTest, NewItemsHaveTheDefaultsAndGoWhereAsked) {
  QVSimpleOverlays list;
  EXPECT_EQ(list.add(false, -1), 0);
  QVSimpleOverlays::Overlay const& item = *list.getItem(0);
  EXPECT_FALSE(item.enabled);
  EXPECT_EQ(item.type, 0);
  EXPECT_EQ(item.nametext.toStdString(), "New Item");
  EXPECT_TRUE(item.file.isEmpty());
  EXPECT_EQ(item.font.toStdString(), "Arial");
  EXPECT_EQ(item.fontstyle, -1);
  EXPECT_EQ(item.fontsize, 48);
  EXPECT_EQ(item.align, 0);
  // Exact comparison is fine here because 1, 0.5, 0.25 and 0 have exact float values.
  EXPECT_EQ(std::vector<float>({item.cr, item.cg, item.cb, item.opacity, item.posx, item.posy, item.width,
                                item.height, item.rotation}),
            std::vector<float>({1, 1, 1, 1, 0.5f, 0.5f, 0.25f, 0.25f, 0}));

  QVSimpleOverlays three = listOf({"a", "b", "c"});
  EXPECT_EQ(three.add(true, 0), 0);
  EXPECT_EQ(names(three), (std::vector<std::string>{"New Item", "a", "b", "c"}));
  // The new item takes the index asked for and pushes the rest back: with "New Item", a, b, c in
  // the list, index 2 puts it between a and b.
  EXPECT_EQ(three.add(true, 2), 2);
  // An index past the end appends: the list holds five items by now, so the sixth gets index 5.
  EXPECT_EQ(three.add(true, 99), 5);
  EXPECT_EQ(names(three), (std::vector<std::string>{"New Item", "a", "New Item", "b", "c", "New Item"}));
}

TEST(QVSimpleOverlaysTest, MovesAndRemovalsRefuseWhatIsOutOfRange) {
  QVSimpleOverlays list = listOf({"a", "b"});
  // The first item can not go up nor the last one down; -1 and 2 name no item at all. The order
  // checked afterwards shows that a refused move changes nothing.
  EXPECT_FALSE(list.moveUp(0));
  EXPECT_FALSE(list.moveDown(1));
  EXPECT_FALSE(list.moveDown(-1));
  EXPECT_FALSE(list.moveUp(2));
  EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(list.moveDown(0));
  EXPECT_EQ(names(list), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(list.moveUp(1));
  EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(list.remove(2));
  EXPECT_FALSE(list.remove(-1));
  EXPECT_EQ(list.getItem(2), nullptr);
  EXPECT_EQ(list.getItem(-1), nullptr);
  EXPECT_TRUE(list.remove(0));
  EXPECT_EQ(names(list), (std::vector<std::string>{"b"}));
  // The result tells whether there was anything to remove, so the second call on the emptied list
  // returns false.
  EXPECT_TRUE(list.clear());
  EXPECT_FALSE(list.clear());
}

TEST(QVSimpleOverlaysTest, TheFileHasExactlyTheseBytes) {
  TempDir dir;
  std::string const path = dir.file("overlays.xml");
  ASSERT_TRUE(twoItems().save(QVString::fromUtf8(path)));
  EXPECT_EQ(readFile(path), header() + kTwoItemsBody);
}

TEST(QVSimpleOverlaysTest, TheFileIsTheSameInADecimalCommaLocale) {
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  std::string const savedC = std::setlocale(LC_ALL, nullptr);
  std::locale const savedGlobal;
  // A failed setlocale changes nothing, so skipping here leaves no locale to restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no decimal-comma locale installed";
  // setlocale covers only the C functions; this call also changes the locale that newly made C++
  // streams take.
  std::locale::global(std::locale("de_DE.UTF-8"));
  TempDir dir;
  std::string const path = dir.file("overlays.xml");
  bool const saved = twoItems().save(QVString::fromUtf8(path));
  QVSimpleOverlays again;
  bool const loaded = again.load(QVString::fromUtf8(path), "");
  // Both locales go back before the first ASSERT, which would leave the function on failure and
  // let later tests run with decimal commas. The C locale comes second because setting the global
  // C++ locale can change it too.
  std::locale::global(savedGlobal);
  std::setlocale(LC_ALL, savedC.c_str());
  ASSERT_TRUE(saved);
  EXPECT_EQ(readFile(path), header() + kTwoItemsBody);
  ASSERT_TRUE(loaded);
  // A parser that follows the C locale would stop at the dot and read -12.
  EXPECT_FLOAT_EQ(again.getItem(0)->rotation, -12.5f);
}

TEST(QVSimpleOverlaysTest, ARoundTripKeepsTheItemsAndMapsWhatHasNoWord) {
  TempDir dir;
  std::string const path = dir.file("set.xml");
  QVSimpleOverlays list = twoItems();
  list.getItem(list.add(true, -1))->type = 7;  // a type of no name
  ASSERT_TRUE(list.save(QVString::fromUtf8(path)));
  QVSimpleOverlays loaded;
  ASSERT_TRUE(loaded.load(QVString::fromUtf8(path), ""));
  ASSERT_EQ(loaded.getTotalItems(), 3);
  QVSimpleOverlays::Overlay const& text = *loaded.getItem(0);
  QVSimpleOverlays::Overlay const& picture = *loaded.getItem(1);
  EXPECT_EQ(text.nametext.toStdString(), "Hello & <you>");
  EXPECT_EQ(text.fontstyle, styleItalicBold);
  EXPECT_EQ(text.align, alignTopRight);
  EXPECT_FLOAT_EQ(text.cr, 0.2f);
  EXPECT_FLOAT_EQ(text.posx, 0.125f);
  EXPECT_TRUE(text.enabled);
  EXPECT_FALSE(picture.enabled);
  EXPECT_EQ(picture.type, QVSimpleOverlays::kTypeImageOrVideo);
  EXPECT_EQ(picture.file.toStdString(), "/pics/logo \xC3\xBC.png");
  EXPECT_EQ(picture.align, alignCenter) << "saved as center";
  EXPECT_EQ(picture.fontstyle, styleNone) << "saved as normal";
  // The file holds 0.333333, about 3.3e-7 below one third, hence the tolerance.
  EXPECT_NEAR(picture.width, 1.0 / 3.0, 1e-6);
  // The number 7 is not kept. The test asks only that the item does not come back as one of the
  // two known types.
  EXPECT_NE(loaded.getItem(2)->type, QVSimpleOverlays::kTypeText);
  EXPECT_NE(loaded.getItem(2)->type, QVSimpleOverlays::kTypeImageOrVideo);
  EXPECT_NE(readFile(path).find("index=\"3\" enabled=\"1\" nametext="), std::string::npos)
      << "no type attribute for a type of no name";

  QVSimpleOverlays prefixed;
  ASSERT_TRUE(prefixed.load(QVString::fromUtf8(path), "/base"));
  EXPECT_EQ(prefixed.getItem(1)->file.toStdString(), "/base/pics/logo \xC3\xBC.png");
}

TEST(QVSimpleOverlaysTest, AFileThatIsNotAnOverlayListKeepsTheList) {
  TempDir dir;
  QVSimpleOverlays list = listOf({"kept"});
  std::string const wrongRoot = dir.file("wrong.xml");
  // Well-formed XML with an overlay element in it, so only the root's name can be the reason to
  // refuse it. The temporary stream closes the file at the end of the statement, before load reads
  // it.
  std::ofstream(wrongRoot) << "<?xml version=\"1.0\"?>\n<skins><overlay nametext=\"x\"/></skins>\n";
  EXPECT_FALSE(list.load(QVString::fromUtf8(wrongRoot), ""));
  EXPECT_FALSE(list.load(QVString::fromUtf8(dir.file("missing.xml")), ""));
  EXPECT_EQ(names(list), std::vector<std::string>{"kept"});
}

TEST(QVSimpleOverlaysTest, OnlyEnabledItemsGoToTheLayerAndAllAreListed) {
  LogCapture log;
  QVSimpleOverlays list = twoItems();
  list.getItem(1)->enabled = true;
  list.getItem(list.add(false, -1))->nametext = "off";
  int const odd = list.add(true, -1);
  list.getItem(odd)->type = 5;
  list.getItem(odd)->nametext = "odd";
  RecordingLayer layer;
  list.addItemsToLayer(&layer);
  // A null layer is accepted. The single log line expected below also shows that this call does
  // not report the odd item a second time.
  list.addItemsToLayer(nullptr);
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"text Hello & <you> Arial 48",
                                                   "picture /pics/logo \xC3\xBC.png 75 -1"}));
  EXPECT_EQ(log.lines("error: adding unknown type to layer"), 1);
  EXPECT_EQ(list.checkListEntries(),
            (std::vector<std::pair<std::string, bool>>{{"Hello & <you> (text)", true},
                                                       {"Logo (image/video)", true},
                                                       {"off (text)", false},
                                                       {"odd (unknown type)", true}}));
}
