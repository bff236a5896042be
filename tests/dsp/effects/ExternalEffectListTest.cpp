/*
 * Checks the table of external effects and its XML file: adding, saving, loading, and what remains
 * after a failure. The table is reached through one global accessor, so the fixture empties it
 * before and after each test. Loading appends to the table, which is why tests that expect an
 * exact count empty it first or allow for what was already there. Files go into a temporary
 * folder, except for the golden file that the written layout is compared with.
 */
#include "dsp/effects/ExternalEffectList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

namespace {

class ExternalEffectListTest : public ::testing::Test {
 protected:
  void SetUp() override { emptyTable(); }
  void TearDown() override { emptyTable(); }
  static void emptyTable() {
    // Resets the entries as well as the count, so no old text or number can show up in a slot that
    // is used again.
    for (TExternalEffect& e : externalEffectList().entries) e = TExternalEffect{};
    externalEffectList().count = 0;
  }
  // The examples cover what is hard to write as XML: markup characters and quotes, non-ASCII text,
  // a negative number and an empty file name. AddPlugin() takes the file name before the display
  // name.
  void addExamples() {
    ASSERT_TRUE(AddPlugin(1, -2, 300, QVString("/home/dj/effects/Tape&Echo.so"),
                          QVString("Tape & Echo <x> \"1\"")));
    ASSERT_TRUE(AddPlugin(0, 0, 0, QVString(""), QVString("Réverbe ☃")));
  }
  // Builds a well-formed list whose types count up from 0. The other attributes except name are
  // left out.
  static std::string entries(int count) {
    std::string text = "<?xml version=\"1.0\"?>\n<exteffects version=\"100\">\n";
    for (int i = 0; i < count; ++i) text += "<exteffect type=\"" + std::to_string(i) + "\" name=\"n\" />\n";
    return text + "</exteffects>\n";
  }
  TempDir dir_;
};

TEST_F(ExternalEffectListTest, WritesTheKnownLayoutByteForByte) {
  addExamples();
  std::string const path = dir_.file("fx_scanned.xml");
  ASSERT_TRUE(SavePluginsList(QVString(path.c_str())));
  std::string const golden = testpaths::dataDir() + "/effects/fx_scanned.xml";
  // An empty result means the files match; otherwise it says where to find the differences.
  std::string const differences = testpaths::differenceFromGolden(golden, readFileText(path));
  if (!differences.empty()) FAIL() << "written file differs from " << golden << "; see " << differences;
}

TEST_F(ExternalEffectListTest, ReadsBackWhatItWrote) {
  addExamples();
  std::string const path = dir_.file("fx_scanned.xml");
  ASSERT_TRUE(SavePluginsList(QVString(path.c_str())));
  // Without this the loaded entries would follow the two already there and the count would be 4.
  emptyTable();
  ASSERT_TRUE(LoadPluginsList(QVString(path.c_str())));
  ASSERT_EQ(externalEffectList().count, 2);
  EXPECT_EQ(externalEffectList().entries[0].type, 1);
  EXPECT_EQ(externalEffectList().entries[0].subType, -2);
  EXPECT_EQ(externalEffectList().entries[0].componentId, 300);
  EXPECT_EQ(externalEffectList().entries[0].name.toStdString(), "Tape & Echo <x> \"1\"");
  EXPECT_EQ(externalEffectList().entries[0].filename.toStdString(), "/home/dj/effects/Tape&Echo.so");
  EXPECT_EQ(externalEffectList().entries[1].name.toStdString(), "Réverbe ☃");
  EXPECT_TRUE(externalEffectList().entries[1].filename.isEmpty());
}

TEST_F(ExternalEffectListTest, LoadingAppendsAndReadsMissingAttributesAsDefaults) {
  std::string const path = dir_.file("list.xml");
  // The root has no version, and both the foreign element and the loose text between entries must
  // be skipped. Two entries are therefore added after the kept one.
  writeFileText(path,
                "<exteffects><other type=\"9\"/><exteffect filename=\"f\"/>text<exteffect type=\"7\" "
                "subType=\"8\" componentId=\"9\" name=\"n\"/></exteffects>");
  ASSERT_TRUE(AddPlugin(5, 5, 5, QVString("kept"), QVString("kept")));
  ASSERT_TRUE(LoadPluginsList(QVString(path.c_str())));
  ASSERT_EQ(externalEffectList().count, 3);
  EXPECT_EQ(externalEffectList().entries[0].filename.toStdString(), "kept");
  // Missing numbers read as -1, which keeps them apart from a stored 0; missing text reads as
  // empty.
  EXPECT_EQ(externalEffectList().entries[1].type, -1);
  EXPECT_EQ(externalEffectList().entries[1].subType, -1);
  EXPECT_EQ(externalEffectList().entries[1].componentId, -1);
  EXPECT_TRUE(externalEffectList().entries[1].name.isEmpty());
  EXPECT_EQ(externalEffectList().entries[1].filename.toStdString(), "f");
  EXPECT_EQ(externalEffectList().entries[2].componentId, 9);
  EXPECT_TRUE(externalEffectList().entries[2].filename.isEmpty());
}

TEST_F(ExternalEffectListTest, BadFilesFailAndKeepWhatWasRead) {
  struct Case {
    char const* name;
    std::string text;
    bool ok;
    int entries;
  };
  // A list that is too long fails but keeps the first 300 entries. A document that is not well
  // formed adds nothing, even when, as in "broken", its one entry is complete. A root without
  // entries is a valid empty list.
  Case const cases[] = {
      {"full", entries(300), true, 300},
      {"overflow", entries(301), false, 300},
      {"wrong root", "<effects><exteffect type=\"1\"/></effects>", false, 0},
      {"broken", "<exteffects><exteffect type=\"1\"/>", false, 0},
      {"empty root", "<exteffects version=\"100\"/>", true, 0},
      {"entity", "<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><exteffects><exteffect name=\"&e;\"/></exteffects>",
       false, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for each case, because loading appends and the expected counts start from zero.
    emptyTable();
    std::string const path = dir_.file("list.xml");
    writeFileText(path, c.text);
    EXPECT_EQ(LoadPluginsList(QVString(path.c_str())), c.ok);
    EXPECT_EQ(externalEffectList().count, c.entries);
  }
  EXPECT_FALSE(LoadPluginsList(QVString(dir_.file("missing.xml").c_str())));
}

TEST_F(ExternalEffectListTest, TheTableHoldsThreeHundred) {
  for (int i = 0; i < kMaxExternalEffects; ++i) ASSERT_TRUE(AddPlugin(i, 0, 0, QVString("f"), QVString("n")));
  // The table is full, so the call must fail without changing the count or, as the last check
  // shows, overwriting the final slot.
  EXPECT_FALSE(AddPlugin(1, 1, 1, QVString("x"), QVString("x")));
  EXPECT_EQ(externalEffectList().count, kMaxExternalEffects);
  EXPECT_EQ(externalEffectList().entries[kMaxExternalEffects - 1].type, kMaxExternalEffects - 1);
}

TEST_F(ExternalEffectListTest, SavingIntoAMissingFolderFailsWithoutAFile) {
  addExamples();
  std::string const path = dir_.file("no/such/folder/fx_scanned.xml");
  EXPECT_FALSE(SavePluginsList(QVString(path.c_str())));
  // The file cannot be opened afterwards, so the failed save left nothing behind at that path.
  EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
