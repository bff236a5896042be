/*
 * Tests the settings store: typed values kept by name, the change callback, and loading from and
 * saving to an XML file. A store given recordChange leaves its calls in gCalls, and gReaction lets
 * a test write to the store from inside the callback. Passing null to loadAll or saveAll means the
 * path given at construction, while prefsFile makes a separate input file, so a load and the save
 * after it can use different files. Tests that count user notices first empty the shared list, as
 * leftovers would be counted too.
 */
#include "gui/QVPreferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <locale>
#include <string>
#include <thread>
#include <vector>

#include "common/UserNotices.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace {

// The arguments of one callback, with name and text copied into strings so they can be checked
// after the call has returned.
struct Call {
  std::string name;
  QVPreferenceType type;
  int i;
  float f;
  std::string text;
  bool fromDialog;
  bool fromLoad;
};

// The stub change handler: records every call and runs the test's reaction, if any.
std::vector<Call> gCalls;
std::function<void(QVPreferences*, Call const&)> gReaction;

void recordChange(void* store, char const* name, QVPreferenceType type, int i, float f, char const* text,
                  bool fromDialog, bool fromLoad) {
  Call c{name, type, i, f, text, fromDialog, fromLoad};
  // Recorded before the reaction runs, so calls caused by the reaction follow the one that set
  // them off. The reaction gets the local c and not the vector's element, because a nested call
  // may grow gCalls and move its elements.
  gCalls.push_back(c);
  if (gReaction) gReaction(static_cast<QVPreferences*>(store), c);
}

// Starts with the three-byte UTF-8 byte-order mark. The same text heads the input files and the
// expected output, so a load must accept it and a save must write it byte for byte.
std::string const kHeader =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<!-- Velmorant data file. Copyright (c) the Velmorant developers. -->\n";

class QVPreferencesTest : public ::testing::Test {
 protected:
  // Both globals outlive a test, so calls or a reaction left by an earlier one would spoil the
  // counts here.
  void SetUp() override {
    gCalls.clear();
    gReaction = nullptr;
  }
  void TearDown() override { gReaction = nullptr; }
  // Wraps the elements in the header and the root element. The name is fixed, so a second call in
  // one test overwrites the first file.
  std::string prefsFile(std::string const& body) {
    std::string path = dir.file("in.xml");
    writeFileText(path, kHeader + "<preferences version=\"100\">\n" + body + "</preferences>\n");
    return path;
  }
  // Names in the order a load reported them. Writes made by the handler itself arrive with
  // fromLoad false and are left out.
  std::vector<std::string> replayed() const {
    std::vector<std::string> names;
    for (auto const& c : gCalls) {
      if (c.fromLoad) names.push_back(c.name);
    }
    return names;
  }
  TempDir dir;
  // Must stay below dir, as members are initialised in the order of their declaration.
  std::string path = dir.file("preferences.xml");
};

}  // namespace

TEST_F(QVPreferencesTest, SetValueStoresCallsBackAndKeepsTypesApart) {
  QVPreferences prefs(path.c_str(), recordChange);
  EXPECT_FALSE(prefs.isDirty());
  prefs.setValue("Name", "text", 0, true, false);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].type, QVPreferenceText);
  EXPECT_EQ(gCalls[0].text, "text");
  EXPECT_TRUE(gCalls[0].fromDialog);
  EXPECT_TRUE(prefs.isDirty());

  prefs.setValue("Name", 7, 0, false, false);  // an integer replaces the text, type and all
  EXPECT_EQ(prefs.getValueType("Name"), QVPreferenceInt);
  // Filled beforehand, like f and i below, to show that a failed read resets the caller's variable
  // instead of leaving the old value in it.
  char buf[128] = "junk";
  EXPECT_FALSE(prefs.getValue("Name", buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  float f = 9;
  EXPECT_FALSE(prefs.getValue("Name", f));
  EXPECT_EQ(f, 0.0f);
  int i = 0;
  EXPECT_TRUE(prefs.getValue("Name", i));
  EXPECT_EQ(i, 7);
  EXPECT_FALSE(prefs.getValue("Missing", i));
  EXPECT_EQ(i, 0);
  EXPECT_EQ(prefs.getValueType("Missing"), QVPreferenceNone);
  EXPECT_EQ(prefs.getValueType(nullptr), QVPreferenceNone);

  // A null text is stored as an empty one: the name then exists and reading it succeeds.
  prefs.setValue("Null", static_cast<char const*>(nullptr), 0, false, false);
  EXPECT_TRUE(prefs.getValue("Null", buf, sizeof buf));
  EXPECT_STREQ(buf, "");
}

TEST_F(QVPreferencesTest, OnlyIfMissingOnAnExistingNameDoesNothing) {
  QVPreferences prefs(path.c_str(), recordChange);
  writeFileText(path, kHeader + "<preferences version=\"100\">\n\t<pref name=\"A\" value=\"1\" type=\"1\" />\n</preferences>\n");
  ASSERT_TRUE(prefs.loadAll(nullptr));
  // A load leaves the store dirty, so it is saved once here; otherwise the isDirty check below
  // couldn't show that the skipped write changed nothing.
  ASSERT_TRUE(prefs.saveAll(nullptr));
  // Drops the call that the load made for "A".
  gCalls.clear();
  // The 1 in third place asks for the value to be stored only if the name is missing.
  prefs.setValue("A", 5, 1, false, false);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_FALSE(prefs.isDirty());
  int i = 0;
  prefs.getValue("A", i);
  EXPECT_EQ(i, 1);
  prefs.setValue("B", 5, 1, false, false);  // missing: stored and reported
  EXPECT_EQ(gCalls.size(), 1u);
  EXPECT_TRUE(prefs.isDirty());
}

TEST_F(QVPreferencesTest, LongTextIsCutOnACharacterBoundary) {
  QVPreferences prefs(path.c_str(), recordChange);
  // "é" spans bytes 127 and 128: a byte cut would store half a character.
  std::string text = std::string(126, 'a') + "\xC3\xA9" + "zz";
  prefs.setValue("T", text.c_str(), 0, false, false);
  char buf[128];
  ASSERT_TRUE(prefs.getValue("T", buf, sizeof buf));
  EXPECT_EQ(std::string(buf), std::string(126, 'a'));
  EXPECT_EQ(gCalls.back().text, std::string(126, 'a'));
  prefs.setValue("U", "ab\xC3\xA9", 0, false, false);
  // Room for three bytes and the terminator. "ab" plus a two-byte character needs four, so the
  // whole character is dropped and not split. Reading still counts as a success.
  char small[4];
  ASSERT_TRUE(prefs.getValue("U", small, sizeof small));
  EXPECT_STREQ(small, "ab");
}

TEST_F(QVPreferencesTest, LoadSkipsBadElementsAndKeepsTheLastDuplicate) {
  std::string file = prefsFile(
      "\t<pref name=\"Four\" value=\"1\" type=\"4\" />\n"
      "\t<pref name=\"NoType\" value=\"1\" />\n"
      "\t<pref value=\"1\" type=\"1\" />\n"
      "\t<pref name=\"\" value=\"1\" type=\"1\" />\n"
      "\t<pref name=\"NoText\" type=\"3\" />\n"
      "\t<other name=\"Other\" value=\"1\" type=\"1\" />\n"
      "\t<pref name=\"NoInt\" type=\"1\" />\n"
      "\t<pref name=\"NoFloat\" type=\"2\" />\n"
      "\t<pref name=\"Dup\" value=\"1\" type=\"1\" />\n"
      "\t<pref name=\"Dup\" value=\"x &amp; &quot;y&quot;\" type=\"3\" />\n");
  QVPreferences prefs(path.c_str(), recordChange);
  // A successful load replaces the whole contents, so this setting must be gone afterwards,
  // although the file never mentions it.
  prefs.setValue("Before", 1, 0, false, false);
  ASSERT_TRUE(prefs.loadAll(file.c_str()));
  for (char const* gone : {"Four", "NoType", "NoText", "Other", "Before"}) {
    EXPECT_EQ(prefs.getValueType(gone), QVPreferenceNone) << gone;
  }
  int i = 0;
  float f = 1;
  char buf[128];
  // An absent value is accepted for numbers, as -1 for an integer and 0 for a float, whereas a
  // text without one is skipped.
  EXPECT_TRUE(prefs.getValue("NoInt", i));
  EXPECT_EQ(i, -1);
  EXPECT_TRUE(prefs.getValue("NoFloat", f));
  EXPECT_EQ(f, 0.0f);
  EXPECT_TRUE(prefs.getValue("Dup", buf, sizeof buf));
  EXPECT_STREQ(buf, "x & \"y\"");
  // The duplicate is reported once, under its last value. The elements with a missing or empty
  // name would show up here if they had been kept.
  EXPECT_EQ(replayed(), (std::vector<std::string>{"Dup", "NoFloat", "NoInt"}));
  EXPECT_TRUE(prefs.isDirty());
}

TEST_F(QVPreferencesTest, FailedLoadChangesNothing) {
  QVPreferences prefs(path.c_str(), recordChange);
  prefs.setValue("Keep", 3, 0, false, false);
  std::string wrongRoot = dir.file("list.xml");
  writeFileText(wrongRoot, "<list/>");
  std::string broken = dir.file("broken.xml");
  // The byte FF can't occur in UTF-8, so this file fails while being read; "<list/>" above is well
  // formed but has the wrong root.
  writeFileText(broken, kHeader + "<preferences><pref name=\"a\" value=\"\xFF\" type=\"3\" /></preferences>");
  gCalls.clear();
  for (std::string const& p : {dir.file("missing.xml"), wrongRoot, broken}) {
    EXPECT_FALSE(prefs.loadAll(p.c_str())) << p;
  }
  EXPECT_TRUE(gCalls.empty());
  int i = 0;
  EXPECT_TRUE(prefs.getValue("Keep", i));
  EXPECT_EQ(i, 3);
  // The callback is still in place.
  prefs.setValue("Keep", 4, 0, false, false);
  EXPECT_EQ(gCalls.size(), 1u);
}

// The unreadable copies beside `path`, by content.
std::vector<std::string> keptCopies(TempDir const& dir, std::string const& path) {
  std::string const prefix = std::filesystem::path(path).filename().string() + ".unreadable-";
  std::vector<std::string> copies;
  for (auto const& e : std::filesystem::directory_iterator(dir.path())) {
    // rfind with position 0 tests whether the name starts with the prefix; what follows the prefix
    // is left unchecked.
    if (e.path().filename().string().rfind(prefix, 0) == 0) copies.push_back(readFileText(e.path().string()));
  }
  return copies;
}

// A damaged file (cut short, a stray byte, a doubled byte-order mark) is kept as a dated copy
// before the first save over it, and the user is told once; a missing file is simply a first
// start.
TEST_F(QVPreferencesTest, ADamagedFileIsKeptBeforeTheFirstSave) {
  // Loads without trouble as it stands, so each failure below comes from the one change made to
  // it.
  std::string const good = kHeader + "<preferences version=\"100\">\n" +
                           "\t<pref name=\"Volume\" value=\"7\" type=\"1\" />\n</preferences>\n";
  struct Case {
    char const* what;
    std::string bytes;  // empty: no file
  } const cases[] = {
      {"cut short", good.substr(0, good.size() / 2)},
      {"stray byte", good.substr(0, 140) + "\x01" + good.substr(140)},
      {"doubled byte-order mark", "\xEF\xBB\xBF" + good},
      {"missing", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    std::string const file = here.file("preferences.xml");
    if (!c.bytes.empty()) writeFileText(file, c.bytes);
    takeUserNotices();
    QVPreferences prefs(file.c_str(), nullptr);
    EXPECT_FALSE(prefs.loadAll(nullptr));
    prefs.setValue("Volume", 1, 1, false, false);  // the defaults a failed load leads to
    ASSERT_TRUE(prefs.saveAll(nullptr));
    // This second save goes over a file that is sound by now, so it must not produce another copy.
    prefs.setValue("Volume", 2, 0, false, false);
    ASSERT_TRUE(prefs.saveAll(nullptr));
    QVPreferences reread(file.c_str(), nullptr);
    EXPECT_TRUE(reread.loadAll(nullptr));
    if (c.bytes.empty()) {
      EXPECT_TRUE(keptCopies(here, file).empty());
      EXPECT_TRUE(takeUserNotices().empty());
      continue;
    }
    // One copy after two saves, holding the damaged bytes exactly as they were.
    EXPECT_EQ(keptCopies(here, file), std::vector<std::string>{c.bytes});
    std::vector<std::string> notices = takeUserNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(file), std::string::npos);
  }
}

// Without room for the copy, the damaged file is not saved over: the save is refused, the
// store stays dirty and the user hears of it once; with room, the copy and the save follow.
TEST_F(QVPreferencesTest, NoSaveOverADamagedFileWithoutItsCopy) {
  std::string const file = dir.file("preferences.xml");
  // The missing end tag makes the file unreadable, and the 3000 spaces make it far larger than the
  // settings about to be saved, so the limit of 1000 leaves no room for its copy.
  std::string const damaged = kHeader + "<preferences version=\"100\">\n" + std::string(3000, ' ');
  writeFileText(file, damaged);
  takeUserNotices();
  QVPreferences prefs(file.c_str(), nullptr);
  EXPECT_FALSE(prefs.loadAll(nullptr));
  prefs.setValue("Volume", 1, 0, false, false);
  {
    FileSizeLimit limit(1000);
    EXPECT_FALSE(prefs.saveAll(nullptr));
    // Tried twice to show that a repeated refusal isn't told again.
    EXPECT_FALSE(prefs.saveAll(nullptr));
  }
  EXPECT_EQ(readFileText(file), damaged);
  EXPECT_TRUE(prefs.isDirty());
  EXPECT_EQ(takeUserNotices().size(), 2u);  // the damage, then the one refusal
  // The limit ended with the block above, so this save can make the copy first and then write the
  // settings.
  ASSERT_TRUE(prefs.saveAll(nullptr));
  EXPECT_EQ(keptCopies(dir, file), std::vector<std::string>{damaged});
  EXPECT_TRUE(takeUserNotices().empty());
}

TEST_F(QVPreferencesTest, ReplayRunsInByteOrderAndFollowsInsertsByTheHandler) {
  std::string file = prefsFile(
      "\t<pref name=\"b\" value=\"1\" type=\"1\" />\n"
      "\t<pref name=\"A\" value=\"2\" type=\"1\" />\n"
      "\t<pref name=\"m\" value=\"3\" type=\"1\" />\n"
      "\t<pref name=\"a\" value=\"4\" type=\"1\" />\n"
      "\t<pref name=\"Z\" value=\"0.5\" type=\"2\" />\n");
  QVPreferences prefs(path.c_str(), recordChange);
  // The handler writes settings of its own while the replay runs, as the real one does.
  gReaction = [](QVPreferences* store, Call const& c) {
    // Only replayed calls may react. Without this return the write to "b" would trigger itself
    // without end.
    if (!c.fromLoad) return;
    if (c.name == "A") {
      store->setValue("c", 10, 0, false, false);  // later name: replayed too
      store->setValue("0", 11, 0, false, false);  // earlier name: not replayed
    }
    if (c.name == "b") store->setValue("b", c.i + 100, 0, false, false);  // the replayed name itself
    if (c.name == "m") store->setValue("a", 99, 0, false, false);         // rewrite an earlier one
  };
  ASSERT_TRUE(prefs.loadAll(file.c_str()));
  // Byte order puts capitals before small letters. "c" was added while "A" was being handled and
  // still gets its turn, "0" sorts before "A" and is passed over, and rewriting "b" during its own
  // turn doesn't replay it again.
  EXPECT_EQ(replayed(), (std::vector<std::string>{"A", "Z", "a", "b", "c", "m"}));
  for (auto const& c : gCalls) EXPECT_FALSE(c.fromDialog);
  // Six replayed calls and the handler's own four writes: "c", "0", "b" and "a".
  EXPECT_EQ(gCalls.size(), 6u + 4u);
  int i = 0;
  prefs.getValue("b", i);
  // The file's 1 plus the handler's 100: the replay must not put the loaded value back over it.
  EXPECT_EQ(i, 101);
  prefs.getValue("a", i);
  EXPECT_EQ(i, 99);
  for (auto const& c : gCalls) {
    if (c.name == "Z") {
      EXPECT_TRUE(c.type == QVPreferenceFloat && c.f == 0.5f && c.i == 0 && c.text.empty());
    }
  }
}

TEST_F(QVPreferencesTest, SavesTheExactFormatOwnerOnly) {
  QVPreferences prefs(path.c_str(), nullptr);
  // Set out of order on purpose; the file below lists the names in byte order.
  prefs.setValue("b", 2, 0, false, false);
  prefs.setValue("A", 0.25f, 0, false, false);
  // A float is written with four decimals even when it is whole, and type 2 brings it back as a
  // float.
  prefs.setValue("Neg", -3.0f, 0, false, false);
  prefs.setValue("T", "say \"hi\" & <bye>", 0, false, false);
  // Names are escaped like values, so a quote or an angle bracket in one can't break the element.
  prefs.setValue("odd\"<name", "v", 0, false, false);
  ASSERT_TRUE(prefs.saveAll(nullptr));
  EXPECT_FALSE(prefs.isDirty());
  std::string const golden = kHeader +
                             "<preferences version=\"100\">\n"
                             "\t<pref name=\"A\" value=\"0.2500\" type=\"2\" />\n"
                             "\t<pref name=\"Neg\" value=\"-3.0000\" type=\"2\" />\n"
                             "\t<pref name=\"T\" value=\"say &quot;hi&quot; &amp; &lt;bye&gt;\" type=\"3\" />\n"
                             "\t<pref name=\"b\" value=\"2\" type=\"1\" />\n"
                             "\t<pref name=\"odd&quot;&lt;name\" value=\"v\" type=\"3\" />\n"
                             "</preferences>\n";
  EXPECT_EQ(readFileText(path), golden);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second store reads the file back, so the escapes in names and values are undone as well as
  // written.
  QVPreferences back(path.c_str(), recordChange);
  ASSERT_TRUE(back.loadAll(nullptr));
  char buf[128];
  EXPECT_TRUE(back.getValue("T", buf, sizeof buf));
  EXPECT_STREQ(buf, "say \"hi\" & <bye>");
  EXPECT_TRUE(back.getValue("odd\"<name", buf, sizeof buf));
  float f = 0;
  EXPECT_TRUE(back.getValue("Neg", f));
  EXPECT_EQ(f, -3.0f);
}

TEST_F(QVPreferencesTest, SavesOnlyWhenDirtyAndAlwaysAfterALoad) {
  QVPreferences prefs(path.c_str(), nullptr);
  ASSERT_TRUE(prefs.saveAll(nullptr));  // clean: nothing written
  EXPECT_TRUE(readFileText(path).empty());
  std::string file = prefsFile("\t<pref name=\"x\" value=\"1\" type=\"1\" />\n");
  ASSERT_TRUE(prefs.loadAll(file.c_str()));
  // Nothing was set since the load, yet this writes: the values came from in.xml and have to reach
  // the store's own file.
  ASSERT_TRUE(prefs.saveAll(nullptr));
  EXPECT_NE(readFileText(path).find("name=\"x\""), std::string::npos);
}

// A failed save keeps the changes to be saved and tells the user once, until a save works.
TEST_F(QVPreferencesTest, UnwritablePathFailsStaysDirtyAndTellsTheUserOnce) {
  std::string const file = dir.file("no/such/folder/preferences.xml");
  QVPreferences prefs(file.c_str(), nullptr);
  prefs.setValue("x", 1, 0, false, false);
  takeUserNotices();
  EXPECT_FALSE(prefs.saveAll(nullptr));
  // The second failure in a row must stay silent, which is why one notice is expected below.
  EXPECT_FALSE(prefs.saveAll(nullptr));
  EXPECT_TRUE(prefs.isDirty());
  std::vector<std::string> notices = takeUserNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(file), std::string::npos) << notices[0];

  std::filesystem::create_directories(dir.file("no/such/folder"));
  // A save that works clears the dirty mark and also lets the next failure be told again.
  ASSERT_TRUE(prefs.saveAll(nullptr));
  EXPECT_FALSE(prefs.isDirty());
  std::filesystem::remove_all(dir.file("no"));
  prefs.setValue("x", 2, 0, false, false);
  EXPECT_FALSE(prefs.saveAll(nullptr));
  EXPECT_EQ(takeUserNotices().size(), 1u) << "a new failure after a success is told again";
}

TEST_F(QVPreferencesTest, NumbersRoundTripUnderADecimalCommaLocale) {
  // Copied into a string because the buffer that setlocale returns may be overwritten by the next
  // call.
  std::string savedC = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  // The C++ global locale is switched as well as the C one, so a number formatted through either
  // would get a decimal comma.
  std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));
  QVPreferences prefs(path.c_str(), nullptr);
  prefs.setValue("Gain", 0.75f, 0, false, false);
  prefs.setValue("Pitch", -12.5f, 0, false, false);
  // The results are kept and asserted after the locales are restored. A failing ASSERT returns at
  // once and would leave the tests that follow running with the decimal comma.
  bool saved = prefs.saveAll(nullptr);
  QVPreferences back(path.c_str(), nullptr);
  bool loaded = back.loadAll(nullptr);
  std::locale::global(previous);
  std::setlocale(LC_ALL, savedC.c_str());

  ASSERT_TRUE(saved);
  ASSERT_TRUE(loaded);
  std::string text = readFileText(path);
  EXPECT_NE(text.find("value=\"0.7500\""), std::string::npos);
  EXPECT_NE(text.find("value=\"-12.5000\""), std::string::npos);
  float f = 0;
  back.getValue("Gain", f);
  // 0.75 and -12.5 are exact both in binary and with four decimals, so they can be compared for
  // equality.
  EXPECT_EQ(f, 0.75f);
  back.getValue("Pitch", f);
  EXPECT_EQ(f, -12.5f);
}

TEST_F(QVPreferencesTest, MainAndRenderThreadsMayWriteAtOnce) {
  // No callback here, because recordChange appends to gCalls without a lock and two threads would
  // call it.
  QVPreferences prefs(path.c_str(), nullptr);
  // Each thread uses its own prefix, so the two never write the same name; what they share is the
  // store itself.
  auto writer = [&prefs](char const* prefix) {
    for (int i = 0; i < 500; ++i) {
      std::string name = prefix + std::to_string(i);
      prefs.setValue(name.c_str(), i, 0, false, false);
      int back = -1;
      prefs.getValue(name.c_str(), back);
      // Five saves per thread, at 0, 100, 200, 300 and 400, run while the other thread may be
      // writing.
      if (i % 100 == 0) prefs.saveAll(nullptr);
    }
  };
  std::thread main(writer, "main");
  std::thread render(writer, "render");
  main.join();
  render.join();
  // Must come after both joins, so that the file holds the names written after a thread's last
  // save of its own.
  ASSERT_TRUE(prefs.saveAll(nullptr));
  QVPreferences back(path.c_str(), nullptr);
  ASSERT_TRUE(back.loadAll(nullptr));
  int v = 0;
  // Number 499 is the last name each thread wrote, well after its own last save at 400.
  EXPECT_TRUE(back.getValue("main499", v));
  EXPECT_EQ(v, 499);
  EXPECT_TRUE(back.getValue("render499", v));
}
