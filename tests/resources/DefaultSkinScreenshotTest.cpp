// The default skin drawn by the node manager into a real window under Xvfb and read back
// from GL. The read-back is kept as a picture beside the test output
// (skin-screenshots/velmorant1-scale<N>.png); run once plainly and once under GDK_SCALE=2,
// where the doubled picture is used.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/frame/QVSkinControls.h"
#include "opengl_directx/QVTexture.h"
#include "tests/resources/SkinUnderTest.h"
#include "tests/support/gl/GlReadbackHarness.h"
#include "tests/support/gl/GuiTestRunner.h"
#include "tests/support/gl/PngFile.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

void forEachNode(QVDrawNode* node, std::function<void(QVDrawNode*)> const& visit) {
  if (node == nullptr) return;
  visit(node);
  for (QVDrawNode* child : node->getChildren()) forEachNode(child, visit);
}

Rgba asRgba(std::array<int, 4> const& p) { return {p[0], p[1], p[2], -1}; }

// The share of a control's pixels that differ clearly from the picture at its place, which is
// where the skin draws the control's idle look.
double shareChanged(RgbaImage const& image, DecodedPicture const& picture, SkinElement const& element, int scale) {
  int const x0 = element.number("posx") * scale, y0 = element.number("posy") * scale;
  int const w = element.number("width") * scale, h = element.number("height") * scale;
  int changed = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      Rgba const got = image.at(x, y);
      std::array<int, 4> const idle = picture.at(x, y);
      if (std::abs(got.r - idle[0]) + std::abs(got.g - idle[1]) + std::abs(got.b - idle[2]) > 48) ++changed;
    }
  }
  return static_cast<double>(changed) / (w * h);
}

Rgba colourText(std::string const& hash) {
  unsigned value = std::stoul(hash.substr(1, 6), nullptr, 16);
  return {static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF), -1};
}

}  // namespace

TEST(QVNodeManagerTest, DrawsTheDefaultSkinInARealWindow) {
  SKIP_WITHOUT_TOOLKIT();
  std::vector<SkinElement> const elements = defaultSkinElements();
  ASSERT_FALSE(elements.empty());
  GlReadbackHarness harness(kWidth, kHeight);
  int const scale = harness.contentScale() > 1.5f ? 2 : 1;
  char const* gdkScale = std::getenv("GDK_SCALE");
  if (gdkScale != nullptr && std::string(gdkScale) == "2") { ASSERT_EQ(scale, 2) << "the doubled display was not seen"; }
  DecodedPicture const picture(scale == 2 ? kDefaultImageX2 : kDefaultImage);
  ASSERT_EQ(picture.width, kWidth * scale);

  QVNodeManager manager;
  manager.setRetinaAvailable(scale == 2);
  manager.initializeAllNodes();
  ASSERT_TRUE(manager.loadSkin(kDefaultLayout.c_str(), kDefaultImage.c_str(), kWidth, kHeight));
  ASSERT_EQ(manager.getScale(), static_cast<float>(scale));

  // Deck A plays and holds a cue on its second pad, lit as the application's notifications
  // light them; deck B loops four beats (the deck's loop length switches that button on); the
  // crossfader sits in the middle.
  auto* crossfader = dynamic_cast<QVNodeSliderKnob*>(manager.tableNode(GetActionNodeSlot(GetActionIndex("crossfader"), -1)));
  auto* loop4B = dynamic_cast<QVNodeButton*>(manager.tableNode(GetActionNodeSlot(GetActionIndex("deck_loop_4"), 1)));
  ASSERT_NE(crossfader, nullptr);
  ASSERT_NE(loop4B, nullptr);
  setSkinNodeManager(&manager);
  MainNotification("play", 0, 1, 0.0, nullptr);
  MainNotification("cuepos2", 0, 5 * 44100, 0.0, nullptr);
  MainNotification("sampler3", -1, 1, 1.0, nullptr);
  setSkinNodeManager(nullptr);
  loop4B->setSwitched(true, false);
  crossfader->SetPos((crossfader->min + crossfader->max) / 2, false);
  // Deck B holds a track quiet for its first half and loud for its second, a quarter played.
  auto* overviewB = dynamic_cast<QVNodeSliderKnob*>(manager.tableNode(GetActionNodeSlot(GetActionIndex("deck_pos"), 1)));
  ASSERT_NE(overviewB, nullptr);
  std::vector<float> envelope(4000);
  for (size_t i = 0; i < envelope.size(); ++i) envelope[i] = i < envelope.size() / 2 ? 0.1f : 0.9f;
  overviewB->SetMax(static_cast<int>(envelope.size()));
  overviewB->updateData(envelope.data(), static_cast<int>(envelope.size()));
  overviewB->SetPos(static_cast<int>(envelope.size() / 4), false);

  RgbaImage image;
  harness.onRenderThread([&] {
    QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    manager.render(0);
    image = harness.readBack();
    forEachNode(manager.getRootNode(), [](QVDrawNode* node) { node->destroyTexture(); });
    manager.releaseSkinTextures();
  });
  ASSERT_EQ(image.width, kWidth * scale);
  ASSERT_EQ(image.height, kHeight * scale);
  std::filesystem::create_directories("skin-screenshots");
  std::string const artefact = "skin-screenshots/velmorant1-scale" + std::to_string(scale) + ".png";
  ASSERT_TRUE(writePngFile(artefact, image.bytes, image.width, image.height));
  RecordProperty("screenshot", (std::filesystem::current_path() / artefact).string());

  // Probes in skin pixels, read at the window's scale.
  auto const screen = [&](int x, int y) { return std::pair{x * scale, y * scale}; };

  // The background: the top bar as the picture has it.
  auto [barX, barY] = screen(640, 15);
  expectPixelNear(image, barX, barY, asRgba(picture.at(barX, barY)), 3);

  // Deck A's play button shows its lit sprite at its own place.
  SkinElement const* playElement = findElement(elements, "deck_play_pause", 0);
  ASSERT_NE(playElement, nullptr);
  int const px = playElement->number("posx") + 4, py = playElement->number("posy") + playElement->number("height") / 2;
  int const sx = playElement->number("overx") + 4, sy = playElement->number("overy") + playElement->number("height") / 2;
  Rgba const lit = asRgba(picture.at(sx * scale, sy * scale));
  EXPECT_GT(lit.g, lit.r + 60) << "the playing look is green";
  auto [playX, playY] = screen(px, py);
  expectPixelNear(image, playX, playY, lit, 6);

  // Every lit control looks clearly unlike its idle self; its idle twin on the other deck (or
  // the next sampler) is drawn as the picture has it.
  struct Lit {
    char const* action;
    int deck;
    char const* idleAction;
    int idleDeck;
  };
  for (Lit const& lit : {Lit{"deck_play_pause", 0, "deck_play_pause", 1}, Lit{"deck_cuepos_2", 0, "deck_cuepos_2", 1},
                         Lit{"deck_loop_4", 1, "deck_loop_4", 0}, Lit{"sampler3_play", -1, "sampler4_play", -1}}) {
    SkinElement const* on = findElement(elements, lit.action, lit.deck);
    SkinElement const* off = findElement(elements, lit.idleAction, lit.idleDeck);
    ASSERT_NE(on, nullptr) << lit.action;
    ASSERT_NE(off, nullptr) << lit.idleAction;
    EXPECT_GT(shareChanged(image, picture, *on, scale), 0.5) << lit.action << " of deck " << lit.deck << " is lit";
    EXPECT_LT(shareChanged(image, picture, *off, scale), 0.2) << lit.idleAction << " of deck " << lit.idleDeck
                                                             << " is idle";
  }

  // The crossfader's thumb is in the middle of its track.
  SkinElement const* fader = findElement(elements, "crossfader");
  ASSERT_NE(fader, nullptr);
  int const thumbWidth = fader->number("cursorwidth");
  int const travel = fader->number("width") - thumbWidth;
  EXPECT_NEAR(crossfader->thumbOffset, travel / 2, 1);
  int const tx = fader->number("posx") + travel / 2 + 3, ty = fader->number("posy") + fader->number("height") / 2 - 4;
  Rgba const thumb = asRgba(picture.at((fader->number("cursorupx") + 3) * scale,
                                       (fader->number("cursorupy") + fader->number("height") / 2 - 4) * scale));
  EXPECT_GT(thumb.r, 150) << "the thumb is light";
  auto [thumbX, thumbY] = screen(tx, ty);
  expectPixelNear(image, thumbX, thumbY, thumb, 6);

  // Deck B's overview: the envelope's height follows the track's loudness, in the deck's
  // colour, dimmed where the track has played.
  SkinElement const* strip = findElement(elements, "deck_pos", 1);
  ASSERT_NE(strip, nullptr);
  struct Column {
    int lit = 0;      // pixels unlike the idle strip
    int reddest = 0;  // the deck's colour is mostly red
  };
  auto const column = [&](double along) {
    Column c;
    int const x = (strip->number("posx") + static_cast<int>(along * strip->number("width"))) * scale;
    for (int y = strip->number("posy") * scale; y < (strip->number("posy") + strip->number("height")) * scale; ++y) {
      Rgba const got = image.at(x, y);
      std::array<int, 4> const idle = picture.at(x, y);
      if (std::abs(got.r - idle[0]) + std::abs(got.g - idle[1]) + std::abs(got.b - idle[2]) > 48) ++c.lit;
      c.reddest = std::max(c.reddest, got.r);
    }
    return c;
  };
  Column const playedQuiet = column(0.125), quiet = column(0.375), loud = column(0.625), loudEnd = column(0.875);
  EXPECT_GT(quiet.lit, 0) << "a quiet stretch still draws";
  EXPECT_GT(loud.lit, 4 * quiet.lit) << "the loud half stands taller";
  EXPECT_EQ(loud.lit, loudEnd.lit) << "the same loudness, the same height";
  EXPECT_GT(loud.reddest, 200) << "drawn in deck B's colour";
  EXPECT_LT(playedQuiet.reddest, quiet.reddest - 60) << "the played part is dimmed";

  // The sprite atlas in the picture is covered by the library panel.
  SkinElement const* panel = findElement(elements, "_library_panel");
  ASSERT_NE(panel, nullptr);
  auto [atlasX, atlasY] = screen(6, panel->number("posy") + 10);
  EXPECT_GT(picture.at(atlasX, atlasY)[3], 0) << "the probe should sit on a sprite";
  expectPixelNear(image, atlasX, atlasY, colourText(panel->text("color")), 3);
}
