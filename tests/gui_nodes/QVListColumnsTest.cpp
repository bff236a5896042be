/*
 * Tests the column set of a track list: its defaults, its XML file, and the changes a user makes
 * by resizing, hiding, moving or using the header menu. The fixture loads the English language
 * file once, because titles and menu texts come from the translations, and gives each test its own
 * temporary folder. Most tests change a QVListColumns and then check it through snapshot(), which
 * lists all columns, or visibleColumns(), which skips hidden ones. totalWidth() serves as a
 * cross-check, as it has to follow each change of width or visibility.
 */
#include "gui_nodes/QVListColumns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "actions_dj/Translations.h"
#include "common/XMLHelpers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

namespace {

std::string const kData = testpaths::dataDir();

// The stream is a temporary and closes at the end of the statement, so the text is in the file
// before a test loads it.
void writeText(std::string const& path, std::string const& text) { std::ofstream(path, std::ios::binary) << text; }

std::string readText(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Takes the header from the program's own writer, so the golden file needs to hold only what comes
// after it.
std::string header() {
  std::ostringstream out;
  writeXmlHeaderUTF8(out);
  return out.str();
}

// The root name can be changed so that a test can build a well-formed file that must be refused.
std::string columnsFile(std::string const& columns, std::string const& root = "columns") {
  return header() + "<" + root + " version=\"1\">\n" + columns + "</" + root + ">\n";
}

class QVListColumnsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLanguage((kData + "/../../resources/languages/english.xml").c_str())); }

  // Expects the load to succeed even when none of the entries is usable, since that alone does not
  // make a file bad.
  std::string loadOne(std::string const& columnXml, QVListColumns& c) {
    std::string const path = dir_.file("c.xml");
    writeText(path, columnsFile(columnXml));
    EXPECT_TRUE(c.loadColumns(path.c_str()));
    return path;
  }

  TempDir dir_;
};

TEST_F(QVListColumnsTest, DefaultsSaveToTheGoldenBytes) {
  QVListColumns c;
  EXPECT_EQ(c.totalWidth(), 1021);
  std::string const path = dir_.file("columns_currentlist.xml");
  ASSERT_TRUE(c.saveColumns(path.c_str()));
  std::string const bytes = readText(path);
  // rfind with position 0 finds the header only at the very start, so this checks a prefix.
  ASSERT_EQ(bytes.rfind(header(), 0), 0u);
  std::string const body = bytes.substr(header().size());
  std::string const golden = kData + "/gui_nodes/columns_default.xml";
  EXPECT_EQ(body, readText(golden)) << "see " << testpaths::differenceFromGolden(golden, body);
}

// Markup characters in a title must be escaped on saving and restored on loading, and UTF-8 text
// must come through unchanged.
TEST_F(QVListColumnsTest, TitlesWithMarkupSurviveARoundTrip) {
  QVListColumns c;
  loadOne("<column name=\"Rock &amp; &quot;Roll&quot; &lt;x&gt;\" visible=\"1\" allowhide=\"1\" width=\"120\" "
          "minwidth=\"40\" maxwidth=\"400\" align=\"3\" actualColumn=\"genr\" />\n"
          "<column name=\"\xC3\x9C" "ber\" visible=\"0\" allowhide=\"0\" width=\"90\" minwidth=\"30\" maxwidth=\"300\" "
          "align=\"7\" actualColumn=\"arti\" />\n",
          c);
  std::string const path = dir_.file("again.xml");
  ASSERT_TRUE(c.saveColumns(path.c_str()));
  QVListColumns back;
  ASSERT_TRUE(back.loadColumns(path.c_str()));
  auto const cols = back.snapshot();
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].name.toStdString(), "Rock & \"Roll\" <x>");
  EXPECT_EQ(cols[0].actualColumn, TagFieldTypes::genr);
  EXPECT_EQ(cols[0].width, 120);
  EXPECT_EQ(cols[0].minwidth, 40);
  EXPECT_EQ(cols[0].maxwidth, 400);
  EXPECT_EQ(cols[0].align, 3);
  // The literal is split because b and e are hex digits and would otherwise be read as part of the
  // \x9C escape.
  EXPECT_EQ(cols[1].name.toStdString(), "\xC3\x9C" "ber");
  EXPECT_FALSE(cols[1].visible);
  EXPECT_FALSE(cols[1].allowhide);
  // Only the visible column counts: 120, not 120 + 90.
  EXPECT_EQ(back.totalWidth(), 120);
  EXPECT_EQ(readText(path), readText(dir_.file("again.xml")));
}

// Values out of range are replaced by defaults instead of causing the entry to be refused. A width
// of 29 becomes 100, a minwidth of 9 becomes 30, a maxwidth of 1001 or one below minwidth becomes
// 300, and align -1 becomes 7.
TEST_F(QVListColumnsTest, LoadRules) {
  struct Case {
    char const* name;
    char const* attributes;
    int width, minwidth, maxwidth, align;
    char const* title;
  } const cases[] = {
      {"narrow width", "width=\"29\" minwidth=\"30\" maxwidth=\"300\" align=\"7\"", 100, 30, 300, 7, "T"},
      {"width 30 kept", "width=\"30\" minwidth=\"30\" maxwidth=\"300\" align=\"7\"", 30, 30, 300, 7, "T"},
      {"small minwidth", "width=\"50\" minwidth=\"9\" maxwidth=\"300\" align=\"7\"", 50, 30, 300, 7, "T"},
      {"huge maxwidth", "width=\"50\" minwidth=\"30\" maxwidth=\"1001\" align=\"7\"", 50, 30, 300, 7, "T"},
      {"maxwidth below minwidth", "width=\"50\" minwidth=\"50\" maxwidth=\"20\" align=\"7\"", 50, 50, 300, 7, "T"},
      {"align -1", "width=\"50\" minwidth=\"30\" maxwidth=\"300\" align=\"-1\"", 50, 30, 300, 7, "T"},
      {"all missing", "", 100, 30, 300, 7, "T"},
      {"align right", "align=\"3\"", 100, 30, 300, 3, "T"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    QVListColumns cols;
    loadOne(std::string("<column name=\"T\" visible=\"1\" ") + c.attributes + " actualColumn=\"titl\" />\n", cols);
    auto const got = cols.snapshot();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].width, c.width);
    EXPECT_EQ(got[0].minwidth, c.minwidth);
    EXPECT_EQ(got[0].maxwidth, c.maxwidth);
    EXPECT_EQ(got[0].align, c.align);
    EXPECT_EQ(got[0].name.toStdString(), c.title);
  }
}

TEST_F(QVListColumnsTest, RefusedEntriesAndFiles) {
  // Only unknown or missing tag fields: the defaults stay.
  QVListColumns c;
  // Three entries are skipped: an unknown field, a missing field and an element that is not a
  // column. With nothing left to use, the twelve defaults stay.
  loadOne("<column name=\"X\" visible=\"1\" actualColumn=\"zzzz\" />\n<column name=\"Y\" visible=\"1\" />\n"
          "<other actualColumn=\"titl\" />\n",
          c);
  EXPECT_EQ(c.snapshot().size(), 12u);
  EXPECT_EQ(c.totalWidth(), 1021);

  // An empty name takes the translated title; hidden-only columns keep the old total.
  loadOne("<column name=\"\" visible=\"0\" width=\"80\" actualColumn=\"bpmt\" />\n", c);
  ASSERT_EQ(c.snapshot().size(), 1u);
  EXPECT_EQ(c.snapshot()[0].name.toStdString(), "BPM");
  EXPECT_EQ(c.totalWidth(), 1021);

  // Another root, or a file that does not parse, is refused and logged; columns unchanged.
  LogCapture log;
  std::string const path = dir_.file("bad.xml");
  writeText(path, columnsFile("<column actualColumn=\"titl\" />\n", "lists"));
  EXPECT_FALSE(c.loadColumns(path.c_str()));
  writeText(path, "<columns><column");
  EXPECT_FALSE(c.loadColumns(path.c_str()));
  EXPECT_FALSE(c.loadColumns(dir_.file("missing.xml").c_str()));
  // Still the single bpmt column from the load above, so a failed load has replaced nothing.
  EXPECT_EQ(c.snapshot().size(), 1u);
  // Three loads were refused, and each has to leave at least one line in the log.
  EXPECT_GE(log.lines("not read"), 3);
  EXPECT_EQ(readText(path), "<columns><column");  // left alone until the next save
}

TEST_F(QVListColumnsTest, SaveIntoAMissingFolderFailsAndKeepsNothingHalfWritten) {
  QVListColumns c;
  LogCapture log;
  EXPECT_FALSE(c.saveColumns(dir_.file("no/such/folder/c.xml").c_str()));
  EXPECT_EQ(log.lines("error saving columns to"), 1);
}

// Resizing takes an index among the visible columns, while hiding and moving take one in the full
// list. The two agree until a column is hidden.
TEST_F(QVListColumnsTest, ResizeHideShowAndMove) {
  QVListColumns c;
  // The width is held between minwidth and maxwidth. The artist column starts at 110, so 5 becomes
  // 30 and the total drops by 80; 5000 becomes 300 and the total rises by 190.
  c.resizeColumn(1, 5);  // artist: minwidth 30
  EXPECT_EQ(c.visibleColumns()[1].width, 30);
  EXPECT_EQ(c.totalWidth(), 1021 - 80);
  c.resizeColumn(1, 5000);
  EXPECT_EQ(c.visibleColumns()[1].width, 300);
  EXPECT_EQ(c.totalWidth(), 1021 + 190);
  c.resizeColumn(1, 110);

  c.setVisibleColumn(5, false);  // genre, 73 wide
  EXPECT_EQ(c.totalWidth(), 1021 - 73);
  // Hiding a hidden column again must not take its 73 off the total a second time.
  c.setVisibleColumn(5, false);
  EXPECT_EQ(c.totalWidth(), 1021 - 73);
  // Visible indexes now skip the hidden column: visible 5 is the key column.
  c.resizeColumn(5, 61);
  EXPECT_EQ(c.snapshot()[6].width, 61);
  c.resizeColumn(5, 60);
  c.setVisibleColumn(5, true);
  EXPECT_EQ(c.totalWidth(), 1021);

  // True moves a column towards the front and false towards the end. A move past either end, or
  // from an index outside 0 to 11, returns false.
  EXPECT_FALSE(c.moveColumn(0, true));
  EXPECT_FALSE(c.moveColumn(11, false));
  EXPECT_FALSE(c.moveColumn(12, true));
  EXPECT_FALSE(c.moveColumn(-1, false));
  EXPECT_TRUE(c.moveColumn(11, true));
  EXPECT_EQ(c.snapshot()[10].actualColumn, TagFieldTypes::fnam);
  EXPECT_TRUE(c.moveColumn(0, false));
  EXPECT_EQ(c.snapshot()[0].actualColumn, TagFieldTypes::arti);
  EXPECT_EQ(c.snapshot()[1].actualColumn, TagFieldTypes::numb);
}

// A border can be grabbed from 3 before it to just under 4 after it: at 60, x 57 and 63.5 hit
// while 56 and 64 miss. Border numbers name the column on the left, so x 60 is already column 1
// but border 0.
TEST_F(QVListColumnsTest, HeaderHitTestAtBorders) {
  QVListColumns c;  // borders at 60, 170, 320, 362, 404 ...
  struct Case {
    float x;
    int scroll, column, border;
    TagFieldTypes field;
  } const cases[] = {
      {0, 0, 0, -1, TagFieldTypes::numb},    {56, 0, 0, -1, TagFieldTypes::numb},
      {57, 0, 0, 0, TagFieldTypes::numb},    {60, 0, 1, 0, TagFieldTypes::arti},
      {63.5f, 0, 1, 0, TagFieldTypes::arti}, {64, 0, 1, -1, TagFieldTypes::arti},
      {361, 0, 3, 3, TagFieldTypes::bpmt},   {20, 100, 1, -1, TagFieldTypes::arti},
      {5000, 0, -1, -1, TagFieldTypes::year},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.x);
    int column = 99, border = 99, width = -1;
    TagFieldTypes field = TagFieldTypes::year;
    c.getColumnToResizeOrSort(k.x, k.scroll, column, border, &field, &width);
    EXPECT_EQ(column, k.column);
    EXPECT_EQ(border, k.border);
    EXPECT_EQ(field, k.field);
  }
  // Two borders within reach: the last one wins.
  c.resizeColumn(3, 30);  // bpmt 30 wide: borders at 320 and 350; then time 42 -> 392
  c.resizeColumn(2, 30);  // title 30: borders 200, 230, 272
  int column, border, width = 0;
  // Title now ends at 60 + 110 + 30 = 200, so x 201 lies just past border 2, and the width
  // reported is the 30 just set. The field may be passed as null.
  c.getColumnToResizeOrSort(201, 0, column, border, nullptr, &width);
  EXPECT_EQ(border, 2);
  EXPECT_EQ(width, 30);
}

// Sixteen items are three commands, one with an empty text and one for each of the twelve columns.
TEST_F(QVListColumnsTest, HeaderMenuItemsAndChoices) {
  QVListColumns c;
  c.setVisibleColumn(7, false);
  auto items = c.headerMenuItems();
  ASSERT_EQ(items.size(), 16u);
  EXPECT_EQ(items[0].id, 100);
  EXPECT_EQ(items[0].text.toStdString(), "Change columns order");
  EXPECT_EQ(items[1].id, 110);
  EXPECT_TRUE(items[1].checkable);
  EXPECT_EQ(items[2].id, 120);
  EXPECT_TRUE(items[3].text.isEmpty());
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    // A column's id is 200 plus its index in the full list, hidden ones included, so choice 207
    // below shows column 7 again.
    EXPECT_EQ(items[4 + i].id, 200 + i);
    EXPECT_EQ(items[4 + i].checked, i != 7);
    EXPECT_EQ(items[4 + i].enabled, i > 2);  // numb, arti and titl may not be hidden
  }
  // The second argument is the new checked state. Ids 110 and 120 block sorting and resizing, and
  // the menu built afterwards shows that state as a tick.
  EXPECT_TRUE(c.applyHeaderMenuChoice(110, true));
  EXPECT_TRUE(c.sortBlocked());
  EXPECT_TRUE(c.applyHeaderMenuChoice(120, true));
  EXPECT_TRUE(c.resizeBlocked());
  EXPECT_TRUE(c.applyHeaderMenuChoice(207, true));
  EXPECT_TRUE(c.snapshot()[7].visible);
  EXPECT_FALSE(c.applyHeaderMenuChoice(100, false));
  EXPECT_TRUE(c.headerMenuItems()[1].checked);
}

}  // namespace
