// Loading skin layouts into the node manager: fixture skins written by the test, control
// classes stood in for by a node that keeps the attributes it was given.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "common/QVParameterList.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeHint.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVSkinImage.h"
#include "opengl_directx/QVTexture.h"
#include "tests/support/GifWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SkinFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/gl/PngFile.h"
#include "tests/support/gl/RecordingTexture.h"

namespace {

// Keeps a copy of the attribute list the loader passed, so a test can read the exact text after
// any resizing, and then lets the base class apply it. A table node gets a new list from each skin
// that places it, so seen describes the latest.
class StandInNode : public QVDrawNode {
 public:
  using QVDrawNode::QVDrawNode;
  void refreshCoordinates(CQVParameterList* attributes) override {
    seen = *attributes;
    QVDrawNode::refreshCoordinates(attributes);
  }
  std::string attribute(char const* name) const { return seen.GetStr(name, QVString("<none>")).toStdString(); }
  CQVParameterList seen;
};

// Every tag with a class gets a stand-in; the classless tags stay without a node.
QVDrawNode* standInFactory(QVNodeManager* manager, int tag, int id, int deck, float scale) {
  // Null tells the manager that this tag has no node, and it then places nothing for the element.
  if (tag == 0 || tag == 6 || tag == 20 || tag == 26) return nullptr;
  // The node starts without a parent; the loader attaches it once a layout names it. A table node
  // that the layout leaves out therefore has a null parent.
  return new StandInNode(manager, nullptr, scale, id, deck, -1);
}

struct ScriptCall {
  std::string name;
  int a, b, c;
  bool operator==(ScriptCall const&) const = default;
};

int const kPlayPause = GetActionIndex("deck_play_pause");

class QVNodeManagerLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory has to be in place before initializeAllNodes, which makes the table nodes
    // through it. Of the four script hooks two are set: the first receives the collected source of
    // a skin, the third receives a call as a function name with three numbers.
    manager.setNodeFactory(standInFactory);
    manager.setSkinScriptHooks({[this](std::string const& source) { scripts.push_back(source); }, nullptr,
                                [this](std::string const& name, int a, int b, int c) {
                                  calls.push_back({name, a, b, c});
                                },
                                nullptr});
    manager.initializeAllNodes();
    ASSERT_TRUE(writeSkinPng(image, 16, 10));
  }

  // Writes the layout and loads it with the picture at the given skin size.
  bool load(std::string const& rootAttributes, std::string const& elements, int skinWidth = 1280,
            int skinHeight = 800) {
    writeFileText(layout, skinLayoutText(rootAttributes, elements));
    return manager.loadSkin(layout.c_str(), image.c_str(), skinWidth, skinHeight);
  }

  // A global action sits at its own index; a deck action sits at index + (deck + 1) *
  // kNodeSlotStride, so deck 0 is one stride up and deck 1 two. The casts here and below hold
  // because standInFactory makes nothing but StandInNode, and a null result stays null.
  StandInNode* node(int slot) const { return static_cast<StandInNode*>(manager.tableNode(slot)); }
  StandInNode* custom(char const* name) const { return static_cast<StandInNode*>(manager.getExtraNode(name, -1)); }
  std::vector<QVDrawNode*> const& placed() const { return manager.getRootNode()->getChildren(); }

  // dir comes first because layout and image are built from it; being destroyed last, it also
  // outlives the manager that loads from it.
  TempDir dir;
  std::string const layout = dir.file("layout.xml");
  std::string const image = dir.file("skin.png");
  QVNodeManager manager;
  std::vector<std::string> scripts;
  std::vector<ScriptCall> calls;
};

TEST_F(QVNodeManagerLayoutTest, ResizesEveryScaledAttributeInCNotationUnderACommaLocale) {
  // In this locale the decimal mark is a comma, so number code that follows the locale would write
  // 45,75 or stop reading 30.5 at the dot. Without the locale installed the test would prove
  // nothing, hence the fatal check.
  CommaLocaleScope comma;
  ASSERT_TRUE(comma.active()) << "install-deps generates de_DE.UTF-8";
  ASSERT_TRUE(load(R"(screenwidth="1280" screenheight="720")",
                   R"(<button action="deck_play_pause" deck="0" posx="100" width="30.5" fontsize="11"
                              zorder="7" hint="Play 1.5"/>)",
                   1920, 1080));
  // 1920 / 1280 and 1080 / 720 are both 1.5, so 100 becomes 150 and 30.5 becomes 45.75, written
  // with two decimals.
  StandInNode* play = node(kPlayPause + kNodeSlotStride);
  EXPECT_EQ(play->attribute("posx"), "150.00");
  EXPECT_EQ(play->attribute("width"), "45.75");
  EXPECT_EQ(play->attribute("fontsize"), "16.50");
  EXPECT_EQ(play->attribute("zorder"), "7") << "only the resized names change";
  EXPECT_EQ(play->attribute("hint"), "Play 1.5");
  EXPECT_FLOAT_EQ(play->posX, 150.0f);
  EXPECT_EQ(manager.getScreenWidth(), 1920);
  EXPECT_EQ(manager.getScreenHeight(), 1080);
  EXPECT_FLOAT_EQ(manager.getHintFontSize(), 15.0f);

  // The second load goes to the same table node, so play stays valid. With a factor of 1 the text
  // is passed on untouched: 100, not 100.00.
  ASSERT_TRUE(load(R"(screenwidth="1280" screenheight="720" hintfontsize="12")",
                   R"(<button action="deck_play_pause" deck="0" posx="100"/>)", 1280, 720));
  EXPECT_EQ(play->attribute("posx"), "100") << "same size: the layout's own text";
  EXPECT_FLOAT_EQ(manager.getHintFontSize(), 12.0f);
}

// Elements with os 0, 2 or 3, or with none, are placed; 1 and 4 are skipped. The aspect ratio has
// a tolerance: 1.62 is 0.02 away from 1.6 and passes, 1.66 is 0.06 away and does not. A skipped
// group takes its children with it, so _inside is missing too.
TEST_F(QVNodeManagerLayoutTest, OsAndAspectRatioFiltersSkipElements) {
  CommaLocaleScope comma;
  // 1440 x 900 is an aspect ratio of 1.6.
  ASSERT_TRUE(load(R"(screenwidth="1440" screenheight="900")",
                   R"(<image action="_os1" os="1"/> <image action="_os0" os="0"/> <image action="_os2" os="2"/>
                      <image action="_os3" os="3"/> <image action="_os4" os="4"/> <image action="_osnone"/>
                      <image action="_ar162" aspectratio="1.62"/> <image action="_ar166" aspectratio="1.66"/>
                      <group action="_skipped" os="1"><image action="_inside"/></group>)",
                   1440, 900));
  struct Case {
    char const* name;
    bool placed;
  } const cases[] = {{"_os1", false},  {"_os0", true},    {"_os2", true},    {"_os3", true},     {"_os4", false},
                     {"_osnone", true}, {"_ar162", true}, {"_ar166", false}, {"_inside", false}};
  for (Case const& c : cases) EXPECT_EQ(custom(c.name) != nullptr, c.placed) << c.name;
}

TEST_F(QVNodeManagerLayoutTest, DeckAttributeChoosesTheSlotAndOddDecksAreSkipped) {
  ASSERT_TRUE(load("", R"(<button action="deck_play_pause" deck="1" posx="5"/>
                          <button action="deck_play_pause"/>
                          <button action="deck_play_pause" deck="2"/>
                          <button action="deck_play_pause" deck="-7"/>
                          <button action="minimize" deck="9"/>)"));
  // The other four find no slot: a deck action needs deck 0 or 1, so a missing deck, 2 and -7 are
  // skipped, and so is a global action with deck 9. The fatal check protects the index [0] below.
  ASSERT_EQ(placed().size(), 1u) << "only the deck 1 element finds a node";
  EXPECT_EQ(placed()[0], node(kPlayPause + 2 * kNodeSlotStride));
  EXPECT_EQ(placed()[0]->shown, 1);
  EXPECT_EQ(node(kPlayPause + kNodeSlotStride)->getParent(), nullptr);
  EXPECT_EQ(node(kPlayPause), nullptr) << "a deck action has no global slot";
}

TEST_F(QVNodeManagerLayoutTest, ScriptIsCollectedByteExactInDocumentOrder) {
  std::string const longBody = "var big = '" + std::string(70000, 'x') + "';";
  ASSERT_TRUE(load(R"(ontimertick="t();" oninit="i();" jscode="var a = 1;" ondeinit="d();"
                      onnotificationreceived="n();")",
                   R"(<button action="_x" onmousedown="go(1);" onmouseup="stop();"/>
                      <button action="_bad-name" onmousedown="evil();"/>
                      <grid action="_g" oncellclick=")" + longBody + R"("/>
                      <image action="_pic" onmousedown="p();"/>)"));
  ASSERT_EQ(scripts.size(), 1u);
  // The skin-wide parts have a fixed order whatever order the attributes have: plain code,
  // notification, init, deinit, then timer. Element handlers follow in document order, each
  // wrapped in a function named after the element and the event. A hyphen can not be part of a
  // JavaScript function name, so _bad-name gets no function.
  std::string const expected =
      "var a = 1;"
      "\nfunction notificationReceived(uniqueId,name,deck,param1,param2,param3)\n{\n  n();\n}\n"
      "\nfunction skinInit(uniqueId)\n{\n  i();\n}\n"
      "\nfunction skinDeinit(uniqueId)\n{\n  d();\n}\n"
      "\nfunction timerTick(uniqueId)\n{\n  t();\n}\n"
      "\nfunction _x_onmousedown(xx,yy,button,value)\n{\n  go(1);\n}\n"
      "\nfunction _x_onmouseup(xx,yy,button,value)\n{\n  stop();\n}\n"
      "\nfunction _g_oncellclick(xx,yy,button,value)\n{\n  " + longBody + "\n}\n"
      "\nfunction _pic_onmousedown(xx,yy,button,value)\n{\n  p();\n}\n";
  EXPECT_EQ(scripts[0], expected) << "a name that is not an identifier loses only its own script";

  QVDrawNode* x = custom("_x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->callbackId, x->id);
  EXPECT_TRUE(x->handler(QVButtonSlots::kLeftDown).callAction(0, x->callbackId, x->deck, x));
  EXPECT_TRUE(x->handler(QVButtonSlots::kLeftUp).callAction(0, x->callbackId, x->deck, x));
  QVDrawNode* grid = custom("_g");
  EXPECT_TRUE(grid->handler(1).callAction(4, grid->callbackId, 1, grid));
  // The first number is the deck passed to callAction. The grid also hands on its value 4 as the
  // second number, whereas the buttons report -1 there although they were called with 0.
  EXPECT_EQ(calls, (std::vector<ScriptCall>{{"_x_onmousedown", -1, -1, -1},
                                            {"_x_onmouseup", -1, -1, -1},
                                            {"_g_oncellclick", 1, 4, -1}}));
  EXPECT_TRUE(custom("_pic")->handler(1).isEmpty()) << "an image gets the text but no binding";
  EXPECT_TRUE(custom("_bad-name")->handler(QVButtonSlots::kLeftDown).isEmpty());
}

// The root's children are ordered by zorder, and equal values keep document order, so _first
// precedes _second. The play button is listed twice but is one table node: the later element,
// inside _box, moves it there with posx 9, and the root's list no longer holds it.
TEST_F(QVNodeManagerLayoutTest, ZOrderSortsStablyAndTheLaterElementForOneNodeWins) {
  ASSERT_TRUE(load("", R"(<image action="_top" zorder="2"/>
                          <image action="_first" zorder="1"/>
                          <button action="deck_play_pause" deck="0" posx="1" zorder="1"/>
                          <image action="_second" zorder="1"/>
                          <group action="_box" zorder="0">
                            <button action="deck_play_pause" deck="0" posx="9"/>
                          </group>)",
                   800, 600));
  std::vector<QVDrawNode*> const expected = {custom("_box"), custom("_first"), custom("_second"), custom("_top")};
  EXPECT_EQ(placed(), expected);
  StandInNode* play = node(kPlayPause + kNodeSlotStride);
  EXPECT_EQ(play->getParent(), custom("_box"));
  EXPECT_FLOAT_EQ(play->posX, 9.0f);
}

TEST_F(QVNodeManagerLayoutTest, ANewSkinHidesTheNodesItDoesNotNameAndDropsOldCustomNodes) {
  ASSERT_TRUE(load("", R"(<group action="tb_config"><button action="deck_play_pause" deck="0"/></group>
                          <button action="_old"/>)"));
  // Table nodes live through a reload, so this pointer can be used after the next load. Custom
  // nodes are replaced, so they are looked up by name each time.
  StandInNode* play = node(kPlayPause + kNodeSlotStride);
  ASSERT_TRUE(play->getIsShownAndTestParentsToo());
  ASSERT_TRUE(load("", R"(<group action="tb_config"/><button action="_new"/>)"));
  EXPECT_EQ(play->shown, 0);
  EXPECT_EQ(play->getParent(), nullptr);
  EXPECT_TRUE(node(GetActionIndex("tb_config"))->getChildren().empty());
  EXPECT_EQ(custom("_old"), nullptr);
  ASSERT_NE(custom("_new"), nullptr);
  EXPECT_EQ(custom("_new")->id, 0) << "custom ids start again with every skin";
}

TEST_F(QVNodeManagerLayoutTest, ClasslessTagsMakeNoCustomNode) {
  ASSERT_TRUE(load("", R"(<dropzone action="_d"/><flow action="_f"/><sparkle action="_s"/><none action="_n"/>
                          <button action="_real"/>)"));
  EXPECT_EQ(placed().size(), 1u);
  // Id 0 shows that the four elements before it used up no id.
  EXPECT_EQ(custom("_real")->id, 0);
}

// A load has to check both files before it touches a node: the last two cases pair a valid layout
// with an unusable picture, and _intruder must still not appear. The cases share one manager, so a
// skin damaged by one refusal would also fail the checks of the next.
TEST_F(QVNodeManagerLayoutTest, ARefusedSkinReportsTheFileAndKeepsTheRunningOne) {
  std::string const running = R"(<button action="deck_play_pause" deck="0" posx="42"/>)";
  ASSERT_TRUE(load(R"(screenwidth="1280" screenheight="800")", running));
  StandInNode* play = node(kPlayPause + kNodeSlotStride);
  std::string const goodLayout = dir.file("good.xml");
  writeFileText(goodLayout, skinLayoutText("", R"(<button action="_intruder"/>)"));
  std::string const broken = dir.file("broken.xml");
  writeFileText(broken, "<skin>\n<window>\n<button action=\"_a\">\n</skin>\n");
  std::string const wrongRoot = dir.file("wrong.xml");
  writeFileText(wrongRoot, "<theme><window/></theme>");
  std::string const notPng = dir.file("fake.png");
  writeFileText(notPng, "this is not a picture");

  struct Case {
    std::string layout, image, message;
  } const cases[] = {
      {dir.file("missing.xml"), image, "XML not parsed successfully '" + dir.file("missing.xml") + "'"},
      {broken, image, "XML not parsed successfully '" + broken + "' (line "},
      {wrongRoot, image, "XML root node is NOT 'skin' in '" + wrongRoot + "'"},
      {goodLayout, dir.file("none.png"), "error: can not load png file '" + dir.file("none.png") + "'"},
      {goodLayout, notPng, "error: can not load png file '" + notPng + "'"},
  };
  for (Case const& c : cases) {
    EXPECT_FALSE(manager.loadSkin(c.layout.c_str(), c.image.c_str(), 1280, 800)) << c.layout;
    EXPECT_NE(manager.lastSkinError().find(c.message), std::string::npos) << manager.lastSkinError();
    EXPECT_EQ(placed(), std::vector<QVDrawNode*>{play});
    EXPECT_FLOAT_EQ(play->posX, 42.0f);
    EXPECT_EQ(custom("_intruder"), nullptr);
  }
  EXPECT_EQ(scripts.size(), 1u) << "a refused skin leaves the script engine alone";
}

TEST_F(QVNodeManagerLayoutTest, HighResolutionPictureOnlyWithTheFlagAndTheFile) {
  std::string const doubled = dir.file("skin-x2.png");
  struct Case {
    bool retina, file;
    float scale;
  } const cases[] = {{false, false, 1.0f}, {false, true, 1.0f}, {true, false, 1.0f}, {true, true, 2.0f}};
  for (Case const& c : cases) {
    // The cases share the directory, so a file from the case before would count as present;
    // remove() does nothing if there is none.
    std::filesystem::remove(doubled);
    if (c.file) { ASSERT_TRUE(writeSkinPng(doubled, 32, 20)); }
    manager.setRetinaAvailable(c.retina);
    ASSERT_TRUE(load("", R"(<button action="deck_play_pause" deck="1"/><image action="_pic"/>)"));
    EXPECT_FLOAT_EQ(manager.getScale(), c.scale) << c.retina << c.file;
    EXPECT_FLOAT_EQ(manager.getRootNode()->scale, c.scale);
    EXPECT_FLOAT_EQ(node(kPlayPause + 2 * kNodeSlotStride)->scale, c.scale);
    EXPECT_FLOAT_EQ(node(GetActionIndex("minimize"))->scale, c.scale) << "unplaced table nodes too";
    EXPECT_FLOAT_EQ(custom("_pic")->scale, c.scale);
  }
}

TEST_F(QVNodeManagerLayoutTest, ZeroSizesAreIgnored) {
  ASSERT_TRUE(load(R"(screenwidth="1000" screenheight="500")", R"(<image action="_wide" aspectratio="2"/>
                                                                  <image action="_p" posx="10"/>)",
                   0, 0));
  EXPECT_EQ(manager.getScreenWidth(), 1000) << "no rescale to a zero size";
  EXPECT_EQ(manager.getScreenHeight(), 500);
  EXPECT_NE(custom("_wide"), nullptr) << "the aspect ratio comes from the layout's own size";
  EXPECT_EQ(custom("_p")->attribute("posx"), "10");
  // One zero is enough for the whole call to be ignored, so the ratio stays 1. The ratio is skin
  // size over window size: 1000 / 500 and 500 / 250 both give 2.
  manager.setNewWindowSize(0, 250);
  manager.setNewWindowSize(500, 0);
  EXPECT_FLOAT_EQ(manager.getRatioX(), 1.0f);
  manager.setNewWindowSize(500, 250);
  EXPECT_FLOAT_EQ(manager.getRatioX(), 2.0f);
  EXPECT_FLOAT_EQ(manager.getRatioY(), 2.0f);
}

// The render thread sizes each frame by the running skin while the main thread may be loading
// another: it sees the one skin's size or the other's, never a mixture or a size half read.
TEST_F(QVNodeManagerLayoutTest, TheSkinSizeReadWhileSkinsReloadIsAlwaysOneSkinsSize) {
  std::string const wide = R"(screenwidth="1000" screenheight="500")";
  std::string const tall = R"(screenwidth="800" screenheight="900")";
  ASSERT_TRUE(load(wide, "", 0, 0));
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, mixed{0};
  std::thread renderer([&] {
    // The do-while form gives at least one read even if the loads finish first; otherwise the
    // check on reads could fail by chance.
    do {
      // Width and height come from one call. Two separate calls could straddle a reload and pair
      // 1000 with 900.
      auto const [width, height] = manager.skinSize();
      bool const known = (width == 1000 && height == 500) || (width == 800 && height == 900);
      if (!known) ++mixed;
      ++reads;
    } while (!stop.load());
  });
  // Even rounds load the tall skin and odd ones the wide, so the last round, 19, leaves 1000 x
  // 500, as checked at the end.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(load(i % 2 == 0 ? tall : wide, "", 0, 0));
  stop = true;
  renderer.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_EQ(manager.skinSize(), std::make_pair(1000, 500));
}

TEST(QVNodeManagerTableTest, OneNodePerGlobalActionAndTwoPerDeckAction) {
  LogCapture log;
  QVNodeManager manager;
  manager.setNodeFactory(standInFactory);
  manager.initializeAllNodes();
  int made = 0;
  for (int slot = 0; slot < kNodeSlotCount; ++slot) made += manager.tableNode(slot) != nullptr;
  EXPECT_EQ(log.lines(std::to_string(made) + "/1917 nodes were created"), 1) << log.text();
  EXPECT_EQ(manager.tableNode(0), nullptr);
  int const minimize = GetActionIndex("minimize");
  ASSERT_NE(manager.tableNode(minimize), nullptr);
  EXPECT_EQ(manager.tableNode(minimize + kNodeSlotStride), nullptr) << "a global action has no deck slots";
  QVDrawNode* deckB = manager.tableNode(kPlayPause + 2 * kNodeSlotStride);
  ASSERT_NE(deckB, nullptr);
  EXPECT_EQ(deckB->id, kPlayPause);
  EXPECT_EQ(deckB->deck, 1);
  EXPECT_EQ(deckB->type, GetActionType(kPlayPause));
  EXPECT_FALSE(deckB->isCustom);
  EXPECT_EQ(deckB->shown, 0);
}

// Counts the textures alive so that a test sees old ones deleted.
class LayoutCountedTexture : public RecordingTexture {
 public:
  static constexpr QVRenderEngineType kEngine = 98;
  // Static, so it carries over from one test to the next: a test has to release its textures
  // before it ends, or a later count starts wrong.
  static inline int alive = 0;
  LayoutCountedTexture(int dynamic, float scale) : RecordingTexture(dynamic, scale) { ++alive; }
  ~LayoutCountedTexture() override { --alive; }
};

TEST_F(QVNodeManagerLayoutTest, RendersNothingBeforeTheFirstSkinAndReplacesTexturesAfterANewPicture) {
  // The engine choice and mainTexture are static state shared by the whole test program, so the
  // tests that select this engine put it back at their end, after releasing the textures.
  QVTexture::registerEngine(LayoutCountedTexture::kEngine,
                            [](int dynamic, float scale) -> QVTexture* { return new LayoutCountedTexture(dynamic, scale); });
  QVTexture::setRenderEngine(LayoutCountedTexture::kEngine, nullptr, nullptr);
  manager.render(0.016);
  EXPECT_EQ(LayoutCountedTexture::alive, 0);
  EXPECT_EQ(QVDrawNode::mainTexture, nullptr);

  ASSERT_TRUE(load("", ""));
  manager.render(0.016);
  ASSERT_EQ(LayoutCountedTexture::alive, 1);
  auto* first = static_cast<LayoutCountedTexture*>(QVDrawNode::mainTexture);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->calls.at(0).rfind("initWithOrRefreshData", 0), 0u) << first->calls.at(0);
  EXPECT_EQ(first->getWidth(), 16);
  manager.render(0.016);
  EXPECT_EQ(QVDrawNode::mainTexture, first) << "an unchanged picture keeps its texture";

  ASSERT_TRUE(writeSkinPng(image, 24, 12));
  ASSERT_TRUE(load("", ""));
  manager.render(0.016);
  // The count is compared rather than the pointer: first now points to a deleted texture, and the
  // new one may have been given the same address.
  EXPECT_EQ(LayoutCountedTexture::alive, 1) << "the old picture's texture is deleted";
  ASSERT_NE(QVDrawNode::mainTexture, nullptr);
  EXPECT_EQ(QVDrawNode::mainTexture->getWidth(), 24);

  manager.releaseSkinTextures();
  EXPECT_EQ(LayoutCountedTexture::alive, 0);
  EXPECT_EQ(QVDrawNode::mainTexture, nullptr);
  QVTexture::registerEngine(LayoutCountedTexture::kEngine, nullptr);
  QVTexture::setRenderEngine(kRenderEngineNone, nullptr, nullptr);
}

// A skin picture 100 x 40 (or `zoom` times that) whose mask sprite at (50, 0), 20 x 20, is
// light in its left half and dark in its right half; grey elsewhere.
bool writeMaskedSkinPng(std::string const& path, int zoom) {
  int const w = 100 * zoom, h = 40 * zoom;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 128);
  for (int y = 0; y < 20 * zoom; ++y) {
    for (int x = 50 * zoom; x < 70 * zoom; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = p[1] = p[2] = x < 60 * zoom ? 255 : 0;
      // With full alpha the hit test takes the mean of the colours, so the halves count as 255 and
      // 0. With a lower alpha the alpha would decide, and both halves would be alike.
      p[3] = 255;
    }
  }
  return writePngFile(path, rgba, w, h);
}

// The skin's own picture is the hit mask: a masked control is hit where its mask sprite is
// light and the control below it gets the click where it is dark, with the doubled picture too.
TEST_F(QVNodeManagerLayoutTest, AMaskedControlIsHitOnlyWhereTheSkinPictureIsLight) {
  std::string const doubled = dir.file("skin-x2.png");
  ASSERT_TRUE(writeMaskedSkinPng(image, 1));
  ASSERT_TRUE(writeMaskedSkinPng(doubled, 2));
  for (bool retina : {false, true}) {
    manager.setRetinaAvailable(retina);
    ASSERT_TRUE(load(R"(screenwidth="100" screenheight="40")",
                     R"(<button action="deck_play_pause" deck="0" posx="10" posy="10" width="20" height="20" maskx="50" masky="0"/>)",
                     100, 40));
    EXPECT_FLOAT_EQ(manager.getScale(), retina ? 2.0f : 1.0f);
    QVDrawNode* const root = manager.getRootNode();
    QVDrawNode* const play = node(kPlayPause + kNodeSlotStride);
    // The control starts at (10, 10), so (15, 15) reads the mask at 50 + 5 = 55, in the light
    // half, and (25, 15) at 50 + 15 = 65, in the dark half. In the doubled picture the same points
    // are pixels 110 and 130, either side of the change at 120, so the mask position must be
    // scaled too.
    EXPECT_EQ(manager.traverseClick(root, 15, 15), play) << "light mask, retina " << retina;
    EXPECT_EQ(manager.traverseClick(root, 25, 15), root) << "dark mask, retina " << retina;
  }
}

// The manager makes its hint node with the table; over a loaded skin the hint of an entered
// control shows below the cursor, kept inside the skin, and is drawn after the controls.
TEST_F(QVNodeManagerLayoutTest, TheHintOfAnEnteredControlIsShownInsideTheSkinAndDrawn) {
  QVTexture::registerEngine(LayoutCountedTexture::kEngine,
                            [](int dynamic, float scale) -> QVTexture* { return new LayoutCountedTexture(dynamic, scale); });
  QVTexture::setRenderEngine(LayoutCountedTexture::kEngine, nullptr, nullptr);
  QVNodeHint* const hint = manager.getHintNode();
  ASSERT_NE(hint, nullptr);
  ASSERT_TRUE(load(R"(screenwidth="400" screenheight="300")",
                   R"(<button action="deck_play_pause" deck="0" posx="300" posy="10" width="90" height="30"/>)", 400,
                   300));
  QVDrawNode* const play = node(kPlayPause + kNodeSlotStride);
  play->hint = "Play or pause";
  manager.actionRouteMouse(kNodeCursorMoves, 380, 20, -1, 0, 0, 0);
  ASSERT_EQ(hint->shown, 1);
  EXPECT_EQ(hint->getHint(), QVString("Play or pause"));
  // The expected x is built from the hint's own width: the right edge at 400, less the width, less
  // a margin of 4. Vertically there is room, so the hint keeps its place at 20 + 8 = 28.
  EXPECT_FLOAT_EQ(hint->posX, 400 - hint->width - 4) << "kept inside the skin's right edge";
  EXPECT_FLOAT_EQ(hint->posY, 28) << "8 pixels below the cursor";
  manager.render(0.016);
  auto* drawn = dynamic_cast<LayoutCountedTexture*>(hint->texture);
  ASSERT_NE(drawn, nullptr) << "the hint is drawn";
  std::string const at = " " + std::to_string(static_cast<int>(hint->posX)) + " 28 ";
  EXPECT_EQ(drawn->calls.back().rfind("drawRectInRect ", 0), 0u) << drawn->calls.back();
  EXPECT_NE(drawn->calls.back().find(at), std::string::npos) << drawn->calls.back();
  manager.releaseSkinTextures();
  QVTexture::registerEngine(LayoutCountedTexture::kEngine, nullptr);
  QVTexture::setRenderEngine(kRenderEngineNone, nullptr, nullptr);
}

TEST(QVSkinImageTest, KeepsAtMostThreeHundredFrames) {
  TempDir dir;
  GifPicture gif;
  gif.width = gif.height = 2;
  gif.palette[1] = {255, 0, 0};
  // Five frames over the limit; i % 2 alternates two palette entries, so neighbouring frames
  // differ. The load still succeeds, keeps 300 frames and logs the cut once.
  for (int i = 0; i < 305; ++i) gif.frames.push_back(solidGifFrame(0, 0, 2, 2, static_cast<uint8_t>(i % 2)));
  std::string const path = dir.file("many.gif");
  writeFileText(path, encodeGif(gif));
  LogCapture log;
  QVSkinImage picture;
  ASSERT_TRUE(picture.load(path));
  EXPECT_EQ(picture.frameCount(), QVSkinImage::kMaxFrames);
  EXPECT_EQ(log.lines("only the first 300 are kept"), 1) << log.text();
}

}  // namespace

namespace {

// The skin-script host looks custom nodes up from its own thread while a reload replaces them.
TEST_F(QVNodeManagerLayoutTest, CustomNodesAreLookedUpWhileASkinReloads) {
  ASSERT_TRUE(load("", R"(<image action="_a"/> <image action="_b"/>)"));
  std::atomic<bool> stop{false};
  std::atomic<int> found{0};
  std::thread host([&] {
    // As a script does: each use looks the node up and writes to it.
    auto const touch = [&found](QVDrawNode& node) {
      node.hint = QVString("touched");
      ++found;
    };
    do {
      manager.withExtraNode(QVString("_b"), -1, touch);
      // _b is in both layouts, as custom id 0 when it stands alone and 1 after _a, so this lookup
      // by id 1 finds a node in one skin and none in the other.
      manager.withExtraNode(QVString(), 1, [](QVDrawNode& node) { node.stillOver = 1; });
    } while (!stop.load());
  });
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(load("", i % 2 == 0 ? R"(<image action="_b"/>)" : R"(<image action="_a"/> <image action="_b"/>)"));
  }
  stop = true;
  host.join();
  EXPECT_GT(found.load(), 0);
  EXPECT_NE(custom("_b"), nullptr);
  EXPECT_NE(custom("_a"), nullptr) << "the last layout had both";
}

TEST_F(QVNodeManagerLayoutTest, ACustomNodeInUseOutlivesTheReloadThatReplacesIt) {
  // The image is a child of tb_config, a table node that stays from skin to skin, so the old image
  // has to be taken out of that node's child list even while it is in use.
  char const* const layout = R"(<group action="tb_config"><image action="_b"/></group>)";
  ASSERT_TRUE(load("", layout));
  int const nodesOfOneSkin = manager.nodeCount();
  std::atomic<bool> inUse{false};
  std::atomic<bool> release{false};
  QVDrawNode* held = nullptr;
  std::thread script([&] {
    EXPECT_TRUE(manager.withExtraNode(QVString("_b"), -1, [&](QVDrawNode& node) {
      // held is a plain pointer, but it is written before inUse is set and read after inUse is
      // seen, and the atomic makes the write visible to the main thread.
      held = &node;
      inUse = true;
      while (!release.load()) std::this_thread::yield();
      node.hint = QVString("written after the reload");
    }));
  });
  while (!inUse.load()) std::this_thread::yield();
  // The load returns while the callback is still running; were it to wait for the callback, the
  // test would hang here, since release is set further down.
  ASSERT_TRUE(load("", layout));
  EXPECT_NE(custom("_b"), held) << "the new skin has a node of its own";
  EXPECT_EQ(manager.nodeCount(), nodesOfOneSkin + 1) << "the node in use is kept";
  EXPECT_EQ(node(GetActionIndex("tb_config"))->getChildren(), std::vector<QVDrawNode*>{custom("_b")})
      << "but out of the skin";
  release = true;
  script.join();
  // Still valid, because the kept node goes at a later reload, not at the end of the callback.
  // After the next load held must not be used.
  EXPECT_EQ(held->hint.toStdString(), "written after the reload");

  ASSERT_TRUE(load("", layout));
  EXPECT_EQ(manager.nodeCount(), nodesOfOneSkin) << "the next reload with no use running deletes it";
  EXPECT_FALSE(manager.withExtraNode(QVString("_none"), -1, [](QVDrawNode&) { ADD_FAILURE(); }));
}

}  // namespace
