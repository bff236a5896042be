// The track list views as our default skin sets them up (font, size, line height, colours),
// drawn into a real window and read back: every line of a tagged row must be readable, that
// is, the two lines of text on either side of a row never run into each other.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui_nodes/QVNodePlaylist.h"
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
  QVList* taggedList(int count, int type, int64_t added) {
    QVList* list = QVList::create("skin rows", false, type, 0);
    lists_.push_back(list);
    for (int i = 0; i < count; ++i) {
      TQVDatabaseTrack t;
      std::string const n = std::to_string(i);
      t.tag(TagFieldTypes::fnam) = QVString::fromUtf8("/nowhere/skin-rows-" + std::to_string(type) + "-" + n + ".mp3");
      t.tag(TagFieldTypes::titl) = QVString::fromUtf8("Glass Hearts Tonight " + n);
      t.tag(TagFieldTypes::arti) = QVString::fromUtf8("Mira and The Owls " + n);
      t.tag(TagFieldTypes::albm) = "Northern Lights";
      t.tag(TagFieldTypes::year) = "2019";
      t.tag(TagFieldTypes::genr) = "Deep House";
      t.tag(TagFieldTypes::pkey) = "8A";
      t.tag(TagFieldTypes::time) = "05:12";
      t.tag(TagFieldTypes::bpmt) = "128.0";
      TQVListTrack row;
      row.id = QVDatabase::getInstance()->addOrUpdate(&t);
      row.added = added;
      list->addLine(row, -1, false, true);
    }
    list->setMainCursor(-1, false, false);
    return list;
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
