/*
 * Checks how a controller script file becomes a script object with an identity: the source is
 * written to a temporary folder, loaded, and then asked for its version, names and ids through
 * getters and matchers. Refused loads are judged by the false return and by the text caught in the
 * log. An unloaded script is expected to come back on demand from its remembered path, while a
 * cleared one has nothing to come back from. The folder test fills the shared script table and
 * then checks that deleting empties it.
 */
#include "controllers/QVControllerScript.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/controllers/ControllerScriptSupport.h"
#include "tests/support/LogCapture.h"

namespace {

// Prefix for sources that should load: version 1 is accepted, while 2 or a missing function is
// refused below.
std::string const kLanguage1 = "function getLanguageVersion() { return 1; }\n";

class QVControllerScriptTest : public testing::Test {
 protected:
  QVControllerScript script;
  ControllerScriptTable files;
};

TEST_F(QVControllerScriptTest, ReadsTheIdentityWithOrWithoutAByteOrderMark) {
  std::string const body = kLanguage1 +
                           "function getFileVersion() { return 7; }\n"
                           "function getControllerUserFriendlyName() { return 'Pads'; }\n"
                           "function getControllerType() { return 'Hid'; }\n"
                           "function getSupportedHidDeviceVID(x) { return 0x1234; }\n"
                           "function getSupportedHidDevicePID(x) { return 0x0042; }\n";
  // One script object takes both texts, so the second load also has to replace the first. EF BB BF
  // is the UTF-8 byte order mark, which must not stop the load.
  for (std::string const& text : {body, "\xEF\xBB\xBF" + body}) {
    ASSERT_TRUE(script.load(files.write("pads.js", text).c_str(), true)) << text.size();
    EXPECT_EQ(script.getFileVersion(), 7);
    EXPECT_STREQ(script.getFriendlyName(), "Pads");
    EXPECT_EQ(script.getDeviceType(), 1);
    EXPECT_TRUE(script.matchesHID_USB(0x1234, 0x42));
    EXPECT_FALSE(script.matchesHID_USB(0x1234, 0x43));
    EXPECT_FALSE(script.matchesHID_USB(0, 0)) << "HID ids of 0 never match, though unset pairs are 0";
    // The body has no MIDI functions, so these texts keep the default "none".
    EXPECT_STREQ(script.getSysExId(), "none");
    EXPECT_STREQ(script.getInputName(), "none");
  }
}

TEST_F(QVControllerScriptTest, RefusesWhatIsNoControllerScriptNamingTheFile) {
  struct Case {
    char const* what;
    std::string text;
    char const* logged;
  } const cases[] = {
      {"language version 2", "function getLanguageVersion() { return 2; }", "getLanguageVersion: 2"},
      {"no language version", "var x = 1;", "getLanguageVersion: -1"},
      {"does not parse", "function getLanguageVersion( { return 1; }", "was not evaluated ok BOM=0"},
  };
  // A fresh capture per case keeps one case's message from satisfying the next, and bad.js is
  // overwritten each time. A missing version function reads as -1, which is why the log shows that
  // number.
  for (Case const& c : cases) {
    LogCapture log;
    std::string const path = files.write("bad.js", c.text);
    EXPECT_FALSE(script.load(path.c_str(), true)) << c.what;
    std::string const text = log.text();
    EXPECT_NE(text.find(c.logged), std::string::npos) << c.what << ": " << text;
    EXPECT_NE(text.find(path), std::string::npos) << c.what << ": " << text;
  }
  LogCapture log;
  EXPECT_FALSE(script.load(files.dir.file("missing.js").c_str(), true));
  EXPECT_EQ(log.lines("error reading js script"), 1);
  EXPECT_FALSE(script.load(nullptr, true));
}

TEST_F(QVControllerScriptTest, IdentityComesFromTheSysExOrElseFromTheNames) {
  ASSERT_TRUE(script.load(files.write("sysex.js", kLanguage1 +
                                                     "function getSupportedMidiSysExIdString(x) { return '0041'; }\n"
                                                     "function getSupportedMidiDeviceNameForInput(x) { return 'In'; }\n"
                                                     "function getSupportedMidiDeviceNameForOutput(x) { return 'Out'; }\n")
                              .c_str(),
                          true));
  // The id is compared as a prefix: the reply 00411234F7 starts with the script's 0041, and 0042
  // does not.
  EXPECT_TRUE(script.matchesMIDI_sysexid("00411234F7"));
  EXPECT_FALSE(script.matchesMIDI_sysexid("0042"));
  EXPECT_FALSE(script.matchesMIDI_nameInput("In")) << "the SysEx branch reads no input name";
  EXPECT_TRUE(script.matchesMIDI_nameOutput("out"));

  ASSERT_TRUE(script.load(files.write("names.js", kLanguage1 +
                                                     "function getSupportedMidiDeviceNameForInput(x) { return 'Pads:Out'; }\n")
                              .c_str(),
                          true));
  // With no SysEx function the input name is read instead and matched without regard to case. The
  // earlier file's id must be gone too, so the reply that matched above now fails.
  EXPECT_TRUE(script.matchesMIDI_nameInput("PADS:OUT"));
  EXPECT_STREQ(script.getOutputName(), "none");
  EXPECT_FALSE(script.matchesMIDI_nameOutput("Pads:Out"));
  EXPECT_FALSE(script.matchesMIDI_sysexid("00411234F7"));

  ASSERT_TRUE(script.load(files.write("any.js", kLanguage1 + "function getSupportedMidiSysExIdString(x) { return ''; }\n")
                              .c_str(),
                          true));
  EXPECT_TRUE(script.matchesMIDI_sysexid("7F00")) << "an empty id matches every reply";
}

TEST_F(QVControllerScriptTest, LongFilesAndLongAnswers) {
  // Far beyond the 128 KiB the format once allowed, and an answer of 200 two-byte characters.
  std::string text = "// " + std::string(300000, 'x') + "\n" + kLanguage1 +
                     "function getControllerUserFriendlyName() { return '" + std::string(100, 'a') +
                     "' + '\\u00e9'.repeat(100); }\n";
  ASSERT_TRUE(script.load(files.write("long.js", text).c_str(), true));
  // The answer is 100 + 2 * 100 = 300 bytes. Of the 127 allowed, 100 go to the letters and 13
  // whole characters take 26 more, which makes 126; a 14th would need 128.
  std::string const name = script.getFriendlyName();
  EXPECT_LE(name.size(), 127u);
  EXPECT_EQ(name.substr(0, 100), std::string(100, 'a'));
  EXPECT_EQ(name.size() % 2, 0u) << "cut between characters, not inside one";
}

TEST_F(QVControllerScriptTest, AnUnloadedScriptIsLoadedAgainWithoutItsIdentity) {
  std::string const path = files.write("pads.js", kLanguage1 + "function getFileVersion() { return 3; }\n"
                                                                "function answer() { return 42; }\n");
  ASSERT_TRUE(script.load(path.c_str(), true));
  script.unload();
  // The new text lacks getLanguageVersion, which a first load would refuse, so the answer 43 shows
  // that a reload skips the identity check.
  writeFileText(path, "function answer() { return 43; }\n");  // no longer a valid identity
  LogCapture log;
  EXPECT_EQ(ControllerScriptTable::ask(&script, "answer"), 43) << "the edited file is read";
  EXPECT_EQ(script.getFileVersion(), 3) << "the identity stays";
  EXPECT_EQ(log.lines("reloading script"), 1);
  script.clear();
  // clear also drops the path, so there is nothing to reload from and the result is null.
  EXPECT_EQ(script.getScript(), nullptr);
  EXPECT_EQ(log.lines("could not reload script: empty filename"), 1);
}

TEST(loadControllerScriptsFromFolderTest, LoadsOnlyScriptFilesOfTheFolder) {
  ControllerScriptTable files;
  std::string const body = "function getLanguageVersion() { return 1; }\n";
  files.write("one.js", body);
  files.write("two.js", body);
  files.write("notes.txt", body);
  files.write("broken.js", "function getLanguageVersion() { return 2; }\n");
  ControllerScriptTable elsewhere;
  std::string const outside = elsewhere.write("outside.js", body);
  ASSERT_EQ(::symlink(outside.c_str(), files.dir.file("link.js").c_str()), 0);
  // Five entries, two accepted: notes.txt has the wrong extension, broken.js the wrong version,
  // and link.js is a symbolic link. The accepted ones sit at indices 0 and 1 without gaps,
  // whatever order the folder is read in.
  EXPECT_EQ(loadControllerScriptsFromFolder(files.dir.path().c_str()), 2);
  EXPECT_NE(controllerScripts()[1], nullptr);
  EXPECT_EQ(controllerScripts()[2], nullptr);
  deleteAllControllerScripts();
  EXPECT_EQ(controllerScripts()[0], nullptr);
}

}  // namespace
