/*
 * Saves shortcuts learned on recording controls to the keyboard and MIDI XML files, loads them
 * into a fresh node table, and compares file text, controls and the global lookup tables. A load
 * has to fill both the control's slot and the table entry for the key or MIDI number, so the tests
 * check the two sides separately. The rest covers rows outside the table limits, files that cannot
 * be read as settings, a disk that is full and a file that is missing.
 */
#include "controllers/QVShortcutFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/UserNotices.h"
#include "common/XMLHelpers.h"
#include "gui_nodes/QVKeyCodes.h"
#include "tests/controllers/MidiTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

// Made by the same writer as the saved files, so a change in the header does not break the layout
// test, which pins just its byte order mark.
std::string header() {
  std::ostringstream out;
  writeXmlHeaderUTF8(out);
  return out.str();
}

// Gives {key, mask}; an empty slot reads {-1, 0}.
std::vector<int> keySlot(QVDrawNode* node, int slot) {
  int key = 0, mask = 0;
  node->getKBShortcut(slot, key, mask);
  return {key, mask};
}

// Gives {channel, is a key, number, toggle} with the flags as 0 or 1; number -1 stands for no
// shortcut.
std::vector<int> midiShortcut(QVDrawNode* node) {
  int channel = 0, number = 0;
  bool isKey = false, toggle = false;
  node->getMIDIShortcut(channel, isKey, number, toggle);
  return {channel, isKey, number, toggle};
}

class QVShortcutFilesTest : public testing::Test {
 protected:
  // Drops notices left by earlier tests, so that the counts below hold.
  void SetUp() override { takeUserNotices(); }
  // A fresh start: empty tables and controls, as the next run of the application.
  void restart() {
    // The old table must go before the new one is built: its destructor clears the global tables
    // and the node manager override, and would otherwise wipe what the new one had just set.
    table.reset();
    table = std::make_unique<ShortcutNodeTable>();
  }
  ShortcutTestNode* control(char const* action, int deck = -1) { return table->control(action, deck); }
  // Global "random" and per-deck "deck_play_pause" on both decks, as a user might learn them.
  void learnSome() {
    control("random")->setKBShortcut(0, 'r', 0);
    control("deck_play_pause", 0)->setKBShortcut(0, 'a', kModShift);
    control("deck_play_pause", 0)->setKBShortcut(1, kKeyF1, 24);
    control("deck_play_pause", 1)->setKBShortcut(1, 'b', 0);  // only the second slot
    control("random")->setMIDIShortcut(1, false, 7, false);
    // Two MIDI slots are declared, yet the control is set once; the writer puts out a row per
    // slot, so the same row appears twice in the expected file.
    control("deck_play_pause", 1)->totalShortcutsMIDI = 2;
    control("deck_play_pause", 1)->setMIDIShortcut(15, true, 255, true);
    control("shuffle")->setMIDIShortcut(0, true, -1, false);  // cleared
  }

  // Declared first, as the paths below are built from it when the members are initialised in
  // order.
  TempDir dir;
  std::string kbPath = dir.file("shortcuts_kb.xml");
  std::string midiPath = dir.file("shortcuts_midi.xml");
  std::unique_ptr<ShortcutNodeTable> table = std::make_unique<ShortcutNodeTable>();
};

TEST_F(QVShortcutFilesTest, WritesTheExactLayout) {
  learnSome();
  FSaveShortcuts_KB(kbPath.c_str());
  FSaveShortcuts_MIDI(midiPath.c_str());
  EXPECT_EQ(header().substr(0, 3), "\xEF\xBB\xBF");
  // keys holds the control's slot total and not the number of rows, so "random" has keys 2 and one
  // row. Empty slots are left out, and the global action has no deck attribute. Codes and masks
  // are plain decimal numbers: 'r' is 114 and kModShift is 4.
  EXPECT_EQ(readFileText(kbPath), header() +
                                      "<settings version=\"2\">\n"
                                      "<shortcut_kb action=\"random\" keys=\"2\">\n"
                                      "\t<key code=\"114\" shift=\"0\" ch=\"0\" />\n"
                                      "</shortcut_kb>\n"
                                      "<shortcut_kb action=\"deck_play_pause\" deck=\"0\" keys=\"2\">\n"
                                      "\t<key code=\"97\" shift=\"4\" ch=\"0\" />\n"
                                      "\t<key code=\"7269\" shift=\"24\" ch=\"0\" />\n"
                                      "</shortcut_kb>\n"
                                      "<shortcut_kb action=\"deck_play_pause\" deck=\"1\" keys=\"2\">\n"
                                      "\t<key code=\"98\" shift=\"0\" ch=\"0\" />\n"
                                      "</shortcut_kb>\n"
                                      "</settings>\n");
  EXPECT_EQ(readFileText(midiPath), header() +
                                        "<settings version=\"2\">\n"
                                        "<shortcut_midi action=\"random\" keys=\"1\">\n"
                                        "\t<midi channel=\"1\" iskey=\"0\" keyorcc=\"7\" togglemode=\"0\" />\n"
                                        "</shortcut_midi>\n"
                                        "<shortcut_midi action=\"deck_play_pause\" deck=\"1\" keys=\"2\">\n"
                                        "\t<midi channel=\"15\" iskey=\"1\" keyorcc=\"255\" togglemode=\"1\" />\n"
                                        "\t<midi channel=\"15\" iskey=\"1\" keyorcc=\"255\" togglemode=\"1\" />\n"
                                        "</shortcut_midi>\n"
                                        "</settings>\n");
}

TEST_F(QVShortcutFilesTest, ReadsBackIntoTheControlsAndTheTables) {
  learnSome();
  FSaveShortcuts_KB(kbPath.c_str());
  FSaveShortcuts_MIDI(midiPath.c_str());
  // Without the fresh table the controls would still hold the learned values, and the checks would
  // pass without a load.
  restart();
  EXPECT_EQ(FLoadShortcuts_KB(kbPath.c_str()), 0);
  EXPECT_EQ(FLoadShortcuts_MIDI(midiPath.c_str()), 0);

  EXPECT_EQ(keySlot(control("random"), 0), (std::vector<int>{'r', 0})) << "global: no deck attribute";
  EXPECT_EQ(keySlot(control("deck_play_pause", 0), 1), (std::vector<int>{kKeyF1, 24}));
  // Rows carry no slot number, so the loader fills slots from 0 up: 'b' was learned in slot 1 and
  // returns in slot 0, leaving slot 1 empty.
  EXPECT_EQ(keySlot(control("deck_play_pause", 1), 0), (std::vector<int>{'b', 0})) << "the one row lands in slot 0";
  EXPECT_EQ(keySlot(control("deck_play_pause", 1), 1), (std::vector<int>{-1, 0}));
  EXPECT_EQ(shortcutTables().keys['b'][0].action, GetActionIndex("deck_play_pause"));
  EXPECT_EQ(shortcutTables().keys['b'][0].deck, 1);
  EXPECT_EQ(shortcutTables().keys['r'][0].deck, -1);

  EXPECT_EQ(midiShortcut(control("random")), (std::vector<int>{1, 0, 7, 0}));
  EXPECT_EQ(midiShortcut(control("deck_play_pause", 1)), (std::vector<int>{15, 1, 255, 1}));
  EXPECT_EQ(midiShortcut(control("shuffle")), (std::vector<int>{0, 0, -1, 0})) << "a cleared shortcut is not written";
  // The MIDI tables are indexed by number first and channel second, with controllers and notes
  // kept apart.
  EXPECT_EQ(shortcutTables().midiControllers[7][1].action, GetActionIndex("random"));
  EXPECT_EQ(shortcutTables().midiNotes[255][15].toggle, 1);
  EXPECT_EQ(shortcutTables().midiNotes[255][15].deck, 1);
}

TEST_F(QVShortcutFilesTest, IgnoresRowsOutsideTheTables) {
  // Code 8192, shift 32 and code -5 lie outside the limits, and the rejected rows use up no slot:
  // the fourth row, 66 with shift 4, lands in slot 0.
  writeFileText(kbPath,
                "<settings version=\"2\">\n"
                "<shortcut_kb action=\"random\" keys=\"2\">\n"
                "\t<key code=\"8192\" shift=\"0\" ch=\"0\" />\n"
                "\t<key code=\"65\" shift=\"32\" ch=\"0\" />\n"
                "\t<key code=\"-5\" shift=\"0\" ch=\"0\" />\n"
                "\t<key code=\"66\" shift=\"4\" ch=\"0\" />\n"
                "</shortcut_kb>\n"
                "<shortcut_kb action=\"shuffle\" deck=\"2\" keys=\"1\"><key code=\"67\" shift=\"0\" /></shortcut_kb>\n"
                "<shortcut_kb action=\"shuffle\" deck=\"-3\" keys=\"1\"><key code=\"68\" shift=\"0\" /></shortcut_kb>\n"
                "<shortcut_kb action=\"no_such_action\" keys=\"1\"><key code=\"69\" shift=\"0\" /></shortcut_kb>\n"
                "</settings>\n");
  // Channel 16 and number 256 are one past the 15 and 255 that loaded in the test above.
  writeFileText(midiPath,
                "<settings version=\"2\">\n"
                "<shortcut_midi action=\"random\" keys=\"1\">"
                "<midi channel=\"16\" iskey=\"1\" keyorcc=\"1\" togglemode=\"0\" />"
                "<midi channel=\"0\" iskey=\"1\" keyorcc=\"256\" togglemode=\"0\" />"
                "<midi channel=\"0\" iskey=\"1\" keyorcc=\"-1\" togglemode=\"0\" />"
                "</shortcut_midi>\n"
                "<shortcut_midi action=\"shuffle\" keys=\"1\">"
                "<midi channel=\"3\" iskey=\"YES\" keyorcc=\"9\" togglemode=\"true\" /></shortcut_midi>\n"
                "</settings>\n");
  FLoadShortcuts_KB(kbPath.c_str());
  FLoadShortcuts_MIDI(midiPath.c_str());
  EXPECT_EQ(keySlot(control("random"), 0), (std::vector<int>{66, 4})) << "only the row in range counts";
  EXPECT_EQ(keySlot(control("random"), 1), (std::vector<int>{-1, 0}));
  EXPECT_EQ(keySlot(control("shuffle"), 0), (std::vector<int>{-1, 0})) << "decks outside -1..1 map nothing";
  // The global table has to stay clear as well, where action -1 means that nothing is mapped.
  for (int code : {67, 68, 69}) EXPECT_EQ(shortcutTables().keys[code][0].action, -1) << code;
  EXPECT_EQ(midiShortcut(control("random")), (std::vector<int>{0, 0, -1, 0}));
  EXPECT_EQ(midiShortcut(control("shuffle")), (std::vector<int>{3, 1, 9, 1})) << "YES reads as a note";
  EXPECT_EQ(shortcutTables().midiNotes[9][3].action, GetActionIndex("shuffle"));
}

TEST_F(QVShortcutFilesTest, AnUnreadableFileIsReportedAndKeptBeforeTheNextSave) {
  std::string const broken = "<notsettings version=\"2\"><shortcut_kb action=\"random\" keys=\"1\"/></notsettings>\n";
  // Two kinds of damage: well-formed XML with the wrong root element, and text that breaks off
  // inside a tag.
  writeFileText(kbPath, broken);
  writeFileText(midiPath, "<settings version=\"2\"><shortcut_midi");
  LogCapture log;
  FLoadShortcuts_KB(kbPath.c_str());
  FLoadShortcuts_MIDI(midiPath.c_str());
  EXPECT_EQ(log.lines("error: FLoadShortcuts_KB: XML not ok"), 1);
  EXPECT_EQ(log.lines("error: FLoadShortcuts_MIDI: XML not ok"), 1);
  std::vector<std::string> const notices = takeUserNotices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[0].find(kbPath), std::string::npos) << notices[0];
  EXPECT_NE(notices[1].find(midiPath), std::string::npos) << notices[1];

  control("random")->setKBShortcut(0, 'r', 0);
  // The first save after a failed load has to set the unreadable file aside before replacing it,
  // or the user's old content would be lost.
  FSaveShortcuts_KB(kbPath.c_str());
  FSaveShortcuts_KB(kbPath.c_str());  // the copy is made once
  int copies = 0;
  for (auto const& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string const name = entry.path().filename().string();
    if (name.rfind("shortcuts_kb.xml.unreadable-", 0) != 0) continue;
    ++copies;
    EXPECT_EQ(readFileText(entry.path().string()), broken);
  }
  EXPECT_EQ(copies, 1);
  EXPECT_NE(readFileText(kbPath).find("code=\"114\""), std::string::npos);
}

TEST_F(QVShortcutFilesTest, AFullDiskLeavesTheOldFileWhole) {
  learnSome();
  FSaveShortcuts_KB(kbPath.c_str());
  std::string const before = readFileText(kbPath);
  // Changes the content, so that a save that did get through would show in the comparison.
  control("random")->setKBShortcut(1, 'z', 0);
  {
    // The file is longer than 64 bytes, so the save cannot complete. The block confines the limit
    // to this one save, before the checks read and list files.
    FileSizeLimit full(64);
    ASSERT_TRUE(full.ok());
    FSaveShortcuts_KB(kbPath.c_str());
  }
  EXPECT_EQ(readFileText(kbPath), before);
  int files = 0;
  for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1) << "no temporary left behind";
}

TEST_F(QVShortcutFilesTest, AMissingFileMapsNothing) {
  LogCapture log;
  // A missing file returns 0 just like a successful load, so the result does not tell the two
  // apart; it must log no error and raise no notice.
  EXPECT_EQ(FLoadShortcuts_KB(dir.file("none.xml").c_str()), 0);
  EXPECT_EQ(log.lines("error"), 0);
  EXPECT_TRUE(takeUserNotices().empty());
}

}  // namespace
