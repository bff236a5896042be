// The default skin as built: catalogued and chosen for common displays, loaded through the
// real node manager and control classes without a complaint, made only of vocabulary
// actions, with every sprite inside the picture and hidden from the screen.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "common/AppFolders.h"
#include "gui/QVSkinManager.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVSkinSelection.h"
#include "opengl_directx/QVTexture.h"
#include "tests/resources/SkinUnderTest.h"
#include "tests/support/LogCapture.h"

namespace {

constexpr char const* kSkinName = QVSkinSelection::kDefaultSkinName;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

struct Rect {
  int x, y, w, h;
  bool inside(Rect const& outer) const {
    return x >= outer.x && y >= outer.y && x + w <= outer.x + outer.w && y + h <= outer.y + outer.h;
  }
  bool overlaps(Rect const& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

Rect placeOf(SkinElement const& e) {
  return {e.number("posx"), e.number("posy"), e.number("width"), e.number("height")};
}

std::string describe(SkinElement const& e) { return e.tag + " '" + e.text("action") + "' deck " + std::to_string(e.deck()); }

// The sprite rectangles an element names: its state sprites at its own size, its thumb at the
// thumb's size, its platter at its own size.
std::vector<std::pair<std::string, Rect>> spritesOf(SkinElement const& e) {
  std::vector<std::pair<std::string, Rect>> out;
  Rect const place = placeOf(e);
  auto const add = [&](char const* xName, char const* yName, int w, int h) {
    if (e.has(xName) || e.has(yName)) out.push_back({xName, {e.number(xName), e.number(yName), w, h}});
  };
  for (auto [x, y] : {std::pair{"upx", "upy"}, {"overx", "overy"}, {"downx", "downy"}, {"selx", "sely"},
                      {"overselx", "oversely"}, {"downselx", "downsely"}, {"transparentwheelx", "transparentwheely"}})
    add(x, y, place.w, place.h);
  add("cursorupx", "cursorupy", e.number("cursorwidth"), e.number("cursorheight"));
  add("cursoroverx", "cursorovery", e.number("cursorwidth"), e.number("cursorheight"));
  return out;
}

class DefaultSkinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    elements = new std::vector<SkinElement>(defaultSkinElements());
    libraryElements = new std::vector<SkinElement>(defaultSkinElements(kLibraryLayout));
  }
  static void TearDownTestSuite() {
    delete elements;
    delete libraryElements;
    elements = libraryElements = nullptr;
  }
  // Both layouts: the main one and the library mode's.
  static std::vector<std::pair<std::string, std::vector<SkinElement> const*>> layouts() {
    return {{"main layout", elements}, {"library layout", libraryElements}};
  }
  void SetUp() override {
    ASSERT_FALSE(elements->empty()) << "no layout at " << kDefaultLayout;
    ASSERT_FALSE(libraryElements->empty()) << "no layout at " << kLibraryLayout;
    // The application picks its drawing engine before it loads a skin.
    QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
  }

  static inline std::vector<SkinElement>* elements = nullptr;
  static inline std::vector<SkinElement>* libraryElements = nullptr;
};

class QVSkinManagerTest : public DefaultSkinTest {};
class QVNodeManagerLayoutTest : public DefaultSkinTest {
 protected:
  // The real control classes, as the application makes them.
  bool load(bool highResolution) {
    manager.setRetinaAvailable(highResolution);
    manager.initializeAllNodes();
    return manager.loadSkin(kDefaultLayout.c_str(), kDefaultImage.c_str(), kWidth, kHeight);
  }
  QVNodeManager manager;
};

}  // namespace

TEST_F(QVSkinManagerTest, DefaultSkinIsCataloguedAndChosenForCommonDisplays) {
  // The folders skin selection scans, with the built resources standing in for the
  // installed ones.
  setenv(kResourcesDirVariable, kBuiltResources.c_str(), 1);
  QVSkinManager catalogue;
  for (QVSkinSelection::Folder const& folder : QVSkinSelection::standardFolders(""))
    catalogue.addSkinsFromFolder(folder.path, folder.tag);
  unsetenv(kResourcesDirVariable);
  ASSERT_NE(catalogue.getSkinDetails(kSkinName), nullptr);
  EXPECT_EQ(catalogue.getSkinDetails(kSkinName)->xmlPath, kDefaultLayout);

  struct Display {
    int width, height;
  };
  for (Display const display : {Display{1280, 1024}, Display{1920, 1080}, Display{1280, 800}, Display{1440, 900}}) {
    SCOPED_TRACE(std::to_string(display.width) + "x" + std::to_string(display.height));
    std::string const key = catalogue.getBestSkinForResolution(kSkinName, display.width, display.height);
    EXPECT_EQ(key, kSkinName);
    TSkinChoice choice;
    ASSERT_TRUE(catalogue.getBestSkinDetailsForResolution(key, display.width, display.height, choice));
    EXPECT_TRUE(choice.usable());
    EXPECT_EQ(choice.imagePath, kDefaultImage);
    EXPECT_EQ(choice.imageWidth, kWidth);
    EXPECT_EQ(choice.imageHeight, kHeight);
  }
  // Without a name asked for, it is still the largest design that fits a laptop display.
  EXPECT_EQ(catalogue.getBestSkinForResolution("", 1366, 768), "") << "the skin needs 800 lines";
  EXPECT_EQ(catalogue.getBestSkinForResolution("", 1280, 1024), kSkinName);
}

TEST_F(QVNodeManagerLayoutTest, DefaultSkinNamesOnlyVocabularyActionsOfTheirOwnKind) {
  for (auto const& [layoutName, layoutElements] : layouts()) {
  SCOPED_TRACE(layoutName);
  std::set<std::pair<std::string, int>> seen;
  for (SkinElement const& e : *layoutElements) {
    SCOPED_TRACE(describe(e));
    std::string const action = e.text("action");
    ASSERT_FALSE(action.empty());
    EXPECT_TRUE(seen.insert({action, e.deck()}).second) << "placed twice: the later element would win";
    if (action[0] == '_') {
      EXPECT_NE(GetActionTypeTagIndex(e.tag.c_str()), 0) << "a custom control of a kind that makes no node";
      continue;
    }
    int const index = GetActionIndex(action.c_str());
    ASSERT_GE(index, 1) << "not in the action vocabulary";
    ASSERT_LE(index, kActionCount - 2);
    EXPECT_EQ(e.tag, CACTIONTYPES_TAGNAMES[GetActionType(index)]) << "element kind differs from the action's";
    if (GetActionGlobal(index)) {
      EXPECT_FALSE(e.has("deck")) << "a global action with a deck names an empty slot";
    } else {
      EXPECT_TRUE(e.deck() == 0 || e.deck() == 1) << "a deck action needs deck 0 or 1";
    }
  }
  }
}

TEST_F(QVNodeManagerLayoutTest, DefaultSkinLoadsWithoutAComplaintAtBothScales) {
  for (auto const& [layout, highResolution] : {std::pair{kDefaultLayout, false}, std::pair{kDefaultLayout, true},
                                               std::pair{kLibraryLayout, false}, std::pair{kLibraryLayout, true}}) {
    SCOPED_TRACE(layout + (highResolution ? " scale 2" : " scale 1"));
    QVNodeManager fresh;
    fresh.setRetinaAvailable(highResolution);
    fresh.initializeAllNodes();
    LogCapture log;
    ASSERT_TRUE(fresh.loadSkin(layout.c_str(), kDefaultImage.c_str(), kWidth, kHeight)) << fresh.lastSkinError();
    EXPECT_EQ(fresh.getScale(), highResolution ? 2.0f : 1.0f);
    EXPECT_EQ(fresh.getScreenWidth(), kWidth);
    EXPECT_EQ(fresh.getScreenHeight(), kHeight);
    EXPECT_EQ(fresh.lastSkinError(), "");
    for (char const* complaint : {"error", "ERROR", "Error", "NOT", "skipped", "warning", "cannot", "can not"})
      EXPECT_EQ(log.lines(complaint), 0) << complaint << " in the load's log:\n" << log.text();
  }
}

TEST_F(QVNodeManagerLayoutTest, EveryControlOfTheMainRoadIsPlacedAndShownWhereTheLayoutSaysBothDecks) {
  ASSERT_TRUE(load(false)) << manager.lastSkinError();
  struct Control {
    char const* action;
    bool perDeck;
  };
  for (Control const control :
       {Control{"deck_load", true}, {"deck_play_pause", true}, {"deck_cue", true}, {"deck_volume", true},
        {"deck_pos", true}, {"sd_deck", true}, {"deck_wheel", true}, {"deck_pitch", true}, {"crossfader", false},
        {"playlist", false}, {"sidelist", false}, {"browser", false}}) {
    for (int deck : control.perDeck ? std::vector<int>{0, 1} : std::vector<int>{-1}) {
      SCOPED_TRACE(std::string(control.action) + " deck " + std::to_string(deck));
      SkinElement const* element = findElement(*elements, control.action, deck);
      ASSERT_NE(element, nullptr) << "not in the layout";
      QVDrawNode const* node = manager.tableNode(GetActionNodeSlot(GetActionIndex(control.action), deck));
      // The browser's control class comes with the library browser; until then the layout
      // names it and the loader quietly places nothing.
      if (node == nullptr && std::string(control.action) == "browser") continue;
      ASSERT_NE(node, nullptr);
      EXPECT_NE(node->getParent(), nullptr) << "not placed";
      EXPECT_EQ(node->shown, 1);
      Rect const place = placeOf(*element);
      EXPECT_EQ(node->posX, place.x);
      EXPECT_EQ(node->posY, place.y);
      EXPECT_EQ(node->width, place.w);
      EXPECT_EQ(node->height, place.h);
    }
  }
  // Not only the main road: every table control the layout names is placed and shown.
  for (SkinElement const& e : *elements) {
    std::string const action = e.text("action");
    if (action[0] == '_') continue;
    QVDrawNode const* node = manager.tableNode(GetActionNodeSlot(GetActionIndex(action.c_str()), e.deck()));
    if (node == nullptr) continue;
    EXPECT_TRUE(node->getParent() != nullptr && node->shown == 1) << describe(e);
  }
}

TEST_F(QVNodeManagerLayoutTest, DefaultSkinSpritesLieInsideBothPicturesAndOutOfSight) {
  DecodedPicture const single(kDefaultImage);
  DecodedPicture const doubled(kDefaultImageX2);
  ASSERT_EQ(single.width, kWidth);
  ASSERT_GE(single.height, kHeight) << "the screen, and the sprites below it";
  ASSERT_EQ(doubled.width, 2 * single.width) << "the -x2 picture is exactly twice the size";
  ASSERT_EQ(doubled.height, 2 * single.height);
  // Below the screen: the picture drawn as the background never shows it.
  Rect const hidden{0, kHeight, kWidth, single.height - kHeight};
  int sprites = 0;
  for (auto const& [layoutName, layoutElements] : layouts()) {
    for (SkinElement const& e : *layoutElements) {
      for (auto const& [name, sprite] : spritesOf(e)) {
        SCOPED_TRACE(layoutName + ": " + describe(e) + " " + name);
        ++sprites;
        ASSERT_GT(sprite.w, 0);
        ASSERT_GT(sprite.h, 0);
        for (DecodedPicture const* picture : {&single, &doubled}) {
          int const scale = picture->width / kWidth;
          Rect const scaled{sprite.x * scale, sprite.y * scale, sprite.w * scale, sprite.h * scale};
          EXPECT_TRUE(scaled.inside({0, 0, picture->width, picture->height}));
        }
        Rect const place = placeOf(e);
        if (sprite.x == place.x && sprite.y == place.y) continue;
        EXPECT_TRUE(sprite.inside(hidden)) << "sprite at " << sprite.x << "," << sprite.y << " is on screen";
        // Everything around the sprites there is transparent, so a rectangle that drifted from
        // its drawing finds nothing.
        bool drawn = false;
        for (int y = sprite.y; y < sprite.y + sprite.h && !drawn; ++y) {
          for (int x = sprite.x; x < sprite.x + sprite.w && !drawn; ++x) drawn = single.at(x, y)[3] > 0;
        }
        EXPECT_TRUE(drawn) << "nothing is drawn in the sprite's rectangle";
      }
    }
  }
  EXPECT_GT(sprites, 100);
}

TEST_F(QVNodeManagerLayoutTest, DefaultSkinControlsStayOnScreenAndApart) {
  std::set<std::string> const controls = {"button", "slider", "wheel", "list", "browser", "sounddisplay", "editarea",
                                          "vumeter", "textarea", "dropdownlist", "xypad", "grid", "cfcurve",
                                          "rounded_progress", "playlive", "beatpos", "beatdiff"};
  for (auto const& [layoutName, layoutElements] : layouts()) {
    SCOPED_TRACE(layoutName);
    std::vector<SkinElement const*> placed;
    for (SkinElement const& e : *layoutElements) {
      SCOPED_TRACE(describe(e));
      Rect const place = placeOf(e);
      EXPECT_GT(place.w, 0);
      EXPECT_GT(place.h, 0);
      EXPECT_TRUE(place.inside({0, 0, kWidth, kHeight}));
      if (controls.count(e.tag) != 0) placed.push_back(&e);
    }
    // Controls on different pages of one family share the place: one page shows at a time.
    for (size_t i = 0; i < placed.size(); ++i) {
      for (size_t j = i + 1; j < placed.size(); ++j) {
        if (placed[i]->exclusiveWith(*placed[j])) continue;
        EXPECT_FALSE(placeOf(*placed[i]).overlaps(placeOf(*placed[j])))
            << describe(*placed[i]) << " overlaps " << describe(*placed[j]);
      }
    }
  }
}

// A text the application writes (a caption-less text area) lies on a plain stretch of the
// picture: a caption printed into the picture under it would show through as a second text.
TEST_F(QVNodeManagerLayoutTest, TextsTheApplicationWritesLieOnAPlainPicture) {
  DecodedPicture const picture(kDefaultImage);
  ASSERT_EQ(picture.width, kWidth);
  int checked = 0;
  for (SkinElement const& e : *elements) {
    // A page shown over the screen's drawing is drawn by its own panel, not by the picture.
    if (e.tag != "textarea" || e.has("caption") || e.inHiddenGroup()) continue;
    SCOPED_TRACE(describe(e));
    Rect const r = placeOf(e);
    std::array<int, 4> const first = picture.at(r.x, r.y);
    int differing = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) {
        std::array<int, 4> const p = picture.at(x, y);
        if (std::abs(p[0] - first[0]) + std::abs(p[1] - first[1]) + std::abs(p[2] - first[2]) > 24) ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

// The video button hides itself while the video window is shown: it draws its own face, and
// the picture under it is the bar's plain colour, not an empty button.
TEST_F(QVNodeManagerLayoutTest, TheVideoButtonLeavesAPlainBarWhereItHides) {
  DecodedPicture const picture(kDefaultImage);
  SkinElement const* video = findElement(*elements, "enable_video");
  ASSERT_NE(video, nullptr);
  Rect const r = placeOf(*video);
  EXPECT_FALSE(video->number("upx") == r.x && video->number("upy") == r.y) << "the face is a sprite of its own";
  std::array<int, 4> const bar = picture.at(r.x, r.y);
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) ASSERT_EQ(picture.at(x, y), bar) << "at " << x << "," << y;
  }
}

TEST(ApplicationPicturesTest, AreBuiltAtTheirSizes) {
  struct Picture {
    char const* name;
    int width, height;
  };
  for (Picture const p : {Picture{"loading.png", 256, 96}, {"saving.png", 256, 96}, {"info.png", 256, 96},
                          {"black160x90.png", 160, 90}}) {
    SCOPED_TRACE(p.name);
    DecodedPicture const picture(kBuiltResources + "/images/" + p.name);
    EXPECT_EQ(picture.width, p.width);
    EXPECT_EQ(picture.height, p.height);
  }
  DecodedPicture const black(kBuiltResources + "/images/black160x90.png");
  ASSERT_FALSE(black.rgba.empty());
  for (int y = 0; y < black.height; y += 7) {
    for (int x = 0; x < black.width; x += 7) EXPECT_EQ(black.at(x, y), (std::array<int, 4>{0, 0, 0, 255}));
  }
}
