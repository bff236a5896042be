// The track list views as our default skin sets them up (font, size, line height, colours),
// drawn into a real window and read back: every line of a tagged row must be readable, that
// is, the two lines of text on either side of a row never run into each other.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/QVDrawContext.h"
#include "gui/QVSkinManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/QVTableView.h"
#include "tests/gui_nodes/PlaylistFixture.h"
#include "tests/resources/SkinUnderTest.h"
#include "tests/support/gl/GlReadbackHarness.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

// Text in the skin is light on a dark row; the cursor frame and the row backgrounds stay below.
constexpr int kInk = 130;

bool isInk(Rgba const& p) { return std::max({p.r, p.g, p.b}) >= kInk; }

// Which scanlines of [top, bottom) hold text between x0 and x1.
std::vector<bool> inkLines(RgbaImage const& image, int x0, int x1, int top, int bottom) {
  std::vector<bool> lines;
  for (int y = top; y < bottom; ++y) {
    bool ink = false;
    for (int x = x0; x < x1 && !ink; ++x) ink = isInk(image.at(x, y));
    lines.push_back(ink);
  }
  return lines;
}

// How many separate runs of text scanlines there are.
int textLines(std::vector<bool> const& lines) {
  int runs = 0;
  for (size_t y = 0; y < lines.size(); ++y)
    if (lines[y] && (y == 0 || !lines[y - 1])) ++runs;
  return runs;
}

// The texts of the tracks of a list; each title and artist gets the track's number.
struct RowTexts {
  std::string title = "Glass Hearts Tonight ";
  std::string artist = "Mira and The Owls ";
  std::string album = "Northern Lights";
  std::string genre = "Deep House";
  std::string comment;
};

class QVNodePlaylistDefaultSkinTest : public PlaylistFixture {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TOOLKIT();
    PlaylistFixture::SetUp();
    useElement("playlist");
  }

  void useElement(char const* name) {
    std::vector<SkinElement> const elements = defaultSkinElements();
    SkinElement const* element = findElement(elements, name);
    ASSERT_NE(element, nullptr) << "the default skin has no " << name;
    element_ = *element;
  }

  // The current list view with every attribute the skin gives it, at the window's origin.
  QVNodePlaylist* skinView() {
    auto* view = new QVNodePlaylist(&manager, nullptr, 1, 0, 0, -1);
    CQVParameterList attrs;
    for (auto const& [name, value] : element_.attributes) {
      if (name != "posx" && name != "posy") attrs.Add(name.c_str(), value.c_str());
    }
    attrs.Add("posx", "0");
    attrs.Add("posy", "0");
    view->refreshCoordinates(&attrs);
    return view;
  }

  // Tagged tracks as a library holds them: every text of a rich row is there.
  QVList* taggedList(int count, int type, int64_t added, RowTexts const& texts = {}) {
    QVList* list = QVList::create("skin rows", false, type, 0);
    lists_.push_back(list);
    static int serial = 0;
    for (int i = 0; i < count; ++i) {
      TQVDatabaseTrack t;
      std::string const n = std::to_string(i);
      t.tag(TagFieldTypes::fnam) = QVString::fromUtf8("/nowhere/skin-rows-" + std::to_string(++serial) + ".mp3");
      t.tag(TagFieldTypes::titl) = QVString::fromUtf8(texts.title + n);
      t.tag(TagFieldTypes::arti) = QVString::fromUtf8(texts.artist + n);
      t.tag(TagFieldTypes::albm) = QVString::fromUtf8(texts.album);
      t.tag(TagFieldTypes::year) = "2019";
      t.tag(TagFieldTypes::genr) = QVString::fromUtf8(texts.genre);
      t.tag(TagFieldTypes::pkey) = "8A";
      t.tag(TagFieldTypes::time) = "05:12";
      t.tag(TagFieldTypes::bpmt) = "128.0";
      t.tag(TagFieldTypes::comm) = QVString::fromUtf8(texts.comment);
      TQVListTrack row;
      row.id = QVDatabase::getInstance()->addOrUpdate(&t);
      row.added = added;
      list->addLine(row, -1, false, true);
    }
    list->setMainCursor(-1, false, false);
    return list;
  }

  // Texts that fill every line of a row and more, as a library holds them too.
  QVList* longTextList(int count) {
    return taggedList(count, 0, -1,
                      {"A Rather Long Title For A Dance Floor Anthem ", "The Extended Orchestra of Northern Lights ",
                       "The Long Album Name With A Subtitle", "Deep Tech House Grooves",
                       "A comment long enough to run past its column"});
  }

  // `margin` pixels of window right of the view show whatever it draws past its edge.
  RgbaImage draw(QVNodePlaylist* view, QVList* list, int margin = 0) {
    view->changeList(list);
    GlReadbackHarness harness(element_.number("width") + margin, element_.number("height"));
    RgbaImage image;
    harness.onRenderThread([&] {
      QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      view->render(0.016);
      image = harness.readBack();
      view->destroyTexture();
      QVTexture::setRenderEngine(RecordingTexture::kEngine, nullptr, nullptr);
    });
    return image;
  }

  // In every fully shown row, the left half (title over artist) and the right half (the top
  // text over key, length and tempo) each show two lines of text with blank scanlines between.
  // Calls check(top, bottom) for every fully shown row, right of the row number.
  template <typename Check>
  void forEveryRow(int rowHeight, Check check) {
    int const rows = element_.number("height") / rowHeight;
    ASSERT_GE(rows, 2) << "the view shows fewer than two rows";
    for (int row = 0; row < rows; ++row) {
      SCOPED_TRACE(testing::Message() << "row " << row << " of " << rowHeight << " pixels");
      check(row * rowHeight, (row + 1) * rowHeight);
    }
  }
  static int numberWidth(int rowHeight) { return (int)std::lrint(rowHeight * 1.15); }

  void expectTwoLinesInEveryRow(RgbaImage const& image, int rowHeight) {
    int const width = element_.number("width");
    int const left = numberWidth(rowHeight);
    forEveryRow(rowHeight, [&](int top, int bottom) {
      EXPECT_EQ(textLines(inkLines(image, left, width / 2 - 8, top + 1, bottom - 1)), 2) << "title, artist";
      EXPECT_EQ(textLines(inkLines(image, width / 2 + left, width - 2, top + 1, bottom - 1)), 2)
          << "the top right text, key - length - tempo";
    });
  }

  // The side list is too narrow for the two halves: in every fully shown row the text stands in
  // two columns with blank pixels between them (title over artist, tempo over key and length),
  // each column two lines, and nothing is drawn past the list's right edge.
  void expectTwoColumnsInEveryRow(RgbaImage const& image, int rowHeight) {
    int const width = element_.number("width");
    int const left = numberWidth(rowHeight);
    forEveryRow(rowHeight, [&](int top, int bottom) {
      std::vector<bool> inkColumns;
      for (int x = left; x < image.width; ++x) {
        bool ink = false;
        for (int y = top + 1; y < bottom - 1 && !ink; ++y) ink = isInk(image.at(x, y));
        inkColumns.push_back(ink);
      }
      // Runs of ink columns, merging gaps of a few pixels (between letters and words).
      constexpr int kWordGap = 3;
      std::vector<std::pair<int, int>> blocks;
      for (int x = 0; x < (int)inkColumns.size(); ++x) {
        if (!inkColumns[x]) continue;
        int const at = x + left;
        if (!blocks.empty() && at - blocks.back().second <= kWordGap)
          blocks.back().second = at + 1;
        else
          blocks.push_back({at, at + 1});
      }
      ASSERT_EQ(blocks.size(), 2u) << "a left and a right column of text, apart";
      EXPECT_LE(blocks[1].second, width) << "nothing past the right edge";
      EXPECT_EQ(textLines(inkLines(image, blocks[0].first, blocks[0].second, top + 1, bottom - 1)), 2)
          << "title, artist";
      EXPECT_EQ(textLines(inkLines(image, blocks[1].first, blocks[1].second, top + 1, bottom - 1)), 2)
          << "tempo, key - length";
    });
  }

  SkinElement element_;
};

TEST_F(QVNodePlaylistDefaultSkinTest, TaggedAndHistoryRowsKeepTheirLinesApart) {
  QVNodePlaylist* view = skinView();
  ASSERT_EQ(view->displayMode(), QVNodePlaylist::kDisplayRich) << "the settings' default display";
  int const rowHeight = view->rowHeight(0, nullptr);
  {
    SCOPED_TRACE("a tagged list");
    expectTwoLinesInEveryRow(draw(view, taggedList(12, 0, -1)), rowHeight);
  }
  {
    SCOPED_TRACE("History, where the load time takes the top right");
    expectTwoLinesInEveryRow(draw(view, taggedList(12, QVNodePlaylist::kHistoryListType, 1'765'000'000)), rowHeight);
  }
  delete view;
}

}  // namespace

namespace {

TEST_F(QVNodePlaylistDefaultSkinTest, SideListRowsKeepTheirColumnsApartAndInsideTheList) {
  useElement("sidelist");
  QVNodePlaylist* view = skinView();
  int const rowHeight = view->rowHeight(0, nullptr);
  for (int type : {0, QVNodePlaylist::kHistoryListType}) {
    SCOPED_TRACE(type == 0 ? "a tagged list" : "History");
    expectTwoColumnsInEveryRow(draw(view, taggedList(12, type, 1'765'000'000), 40), rowHeight);
  }
  delete view;
}

}  // namespace

namespace {

// The columns of a view at [top, bottom) of the picture that hold text, left to right.
std::vector<bool> inkColumns(RgbaImage const& image, int x0, int x1, int top, int bottom) {
  std::vector<bool> columns;
  for (int x = x0; x < x1; ++x) {
    bool ink = false;
    for (int y = top; y < bottom && !ink; ++y) ink = isInk(image.at(x, y));
    columns.push_back(ink);
  }
  return columns;
}

}  // namespace

// The vertical scroll bar is drawn over the right edge of the rows while the pointer is on the
// list: nothing of a row's text may lie under it (the times, "album | genre"), in either view,
// in either format, the column format scrolled to its far right. The skin the catalogue chooses
// for a 1280 x 800 and for a 1440 x 900 display is this one layout, so the check holds at both.
TEST_F(QVNodePlaylistDefaultSkinTest, NoTextLiesUnderTheScrollBarAtEitherDisplaySize) {
  QVSkinManager catalogue;
  catalogue.addSkinsFromFolder(kBuiltResources + "/skins", "");
  for (auto [w, h] : {std::pair{1280, 800}, std::pair{1440, 900}}) {
    TSkinChoice choice;
    ASSERT_TRUE(catalogue.getBestSkinDetailsForResolution(catalogue.getBestSkinForResolution("Velmorant 1", w, h), w,
                                                          h, choice));
    EXPECT_EQ(std::filesystem::path(choice.xmlPath), std::filesystem::path(kDefaultLayout)) << w << "x" << h;
  }
  for (char const* name : {"playlist", "sidelist"}) {
    for (int mode : {QVNodePlaylist::kDisplayRich, QVNodePlaylist::kDisplayColumns}) {
      SCOPED_TRACE(testing::Message() << name << (mode == QVNodePlaylist::kDisplayRich ? ", rich" : ", columns"));
      useElement(name);
      QVNodePlaylist* view = skinView();
      view->setDisplayMode(mode);
      QVList* list = longTextList(40);
      int const width = element_.number("width");
      int const top = mode == QVNodePlaylist::kDisplayColumns ? view->headerHeight() : 0;
      int const rowHeight = view->rowHeight(0, nullptr);
      RgbaImage image = draw(view, list);
      if (mode == QVNodePlaylist::kDisplayColumns) {
        view->tableView()->actionScrollH(100000);  // to the far right
        image = draw(view, list);
        ASSERT_GT(view->tableView()->getScrollOffsetH(), 0) << "the columns are wider than the view";
      }
      int const rows = (element_.number("height") - top) / rowHeight;
      for (int row = 0; row < rows; ++row) {
        int const rowTop = top + row * rowHeight;
        std::vector<bool> const strip =
            inkColumns(image, width - QVTableView::kBarThickness, width, rowTop + 1, rowTop + rowHeight - 1);
        EXPECT_EQ(std::count(strip.begin(), strip.end(), true), 0) << "text under the bar in row " << row;
        std::vector<bool> const left = inkColumns(image, 0, width - QVTableView::kBarThickness, rowTop + 1,
                                                  rowTop + rowHeight - 1);
        EXPECT_GT(std::count(left.begin(), left.end(), true), 0) << "row " << row << " shows its texts";
      }
      delete view;
    }
  }
}

// In the column format each cell holds one line inside its borders: a header that fits the
// cell ("Length" in its 42 pixels) shows whole, a text too long for its cell ends in an
// ellipsis at the cell's end instead of stopping after the last word that fits ("Deep Tech").
TEST_F(QVNodePlaylistDefaultSkinTest, ColumnCellsShowWhatFitsAndEllipsizeTheRest) {
  QVNodePlaylist* view = skinView();
  view->setDisplayMode(QVNodePlaylist::kDisplayColumns);
  QVList* list = longTextList(4);
  RgbaImage const image = draw(view, list);
  int const header = view->headerHeight();
  int const rowHeight = view->rowHeight(0, nullptr);
  int x = 0;
  for (QVListColumns::Column const& column : view->columns().visibleColumns()) {
    int const cellLeft = x, cellRight = x + column.width;
    x += column.width;
    if (cellRight > element_.number("width")) break;
    float textWidth = 0, textHeight = 0;
    if (column.actualColumn == TagFieldTypes::time) {
      QVDrawContext::measureText(column.name, view->fontName, view->fontSize(), styleNone, textWidth, textHeight);
      ASSERT_LE(textWidth, column.width - 4) << "the header fits its cell";
      // Between the cell's border lines, with a pixel to spare on each side.
      std::vector<bool> const ink = inkColumns(image, cellLeft + 2, cellRight - 2, 2, header - 2);
      auto const first = std::find(ink.begin(), ink.end(), true);
      auto const last = std::find(ink.rbegin(), ink.rend(), true);
      ASSERT_NE(first, ink.end()) << "the Length header shows";
      EXPECT_NE(first, ink.begin()) << "the header runs into its cell's left border";
      EXPECT_NE(last, ink.rbegin()) << "the header runs into its cell's right border";
      int const shown = static_cast<int>((ink.rend() - last) - (first - ink.begin()));
      EXPECT_GE(shown, static_cast<int>(textWidth) - 2) << "the whole of \"" << column.name.toStdString() << "\" shows";
    }
    if (column.actualColumn == TagFieldTypes::genr) {
      int const y0 = header + 1, y1 = header + rowHeight - 1;
      std::vector<bool> const ink = inkColumns(image, cellLeft + 2, cellRight - 2, y0, y1);
      auto const last = std::find(ink.rbegin(), ink.rend(), true);
      ASSERT_NE(last, ink.rend());
      EXPECT_NE(last, ink.rbegin()) << "the genre runs into its cell's right border";
      int const inkRight = cellLeft + 2 + static_cast<int>(ink.rend() - last);
      EXPECT_GE(inkRight, cellRight - 4 - 6) << "the genre runs on to its cell's end";
      // Its end is an ellipsis: the last pixels of ink are dots on the baseline, low in the
      // line, where a cut letter would reach up to the letters' middle.
      int inkTop = y1, inkBottom = y0;
      for (int y = y0; y < y1; ++y) {
        for (int x = cellLeft + 2; x < inkRight; ++x) {
          if (!isInk(image.at(x, y))) continue;
          inkTop = std::min(inkTop, y);
          inkBottom = std::max(inkBottom, y);
        }
      }
      int const lowLine = inkBottom - (inkBottom - inkTop) / 3;
      for (int x = inkRight - 5; x < inkRight; ++x) {
        for (int y = y0; y < lowLine; ++y) EXPECT_FALSE(isInk(image.at(x, y))) << "ink above the dots at " << x << "," << y;
      }
    }
  }
  delete view;
}
