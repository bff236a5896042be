// The recording button of our default skin over the real engine: the master recorded into
// the file the user names, the name's completion, and the button's state.
#include "main_dj/actions/QVRecordingActions.h"
#include "main_dj/frame/QVAppState.h"

#include <gtest/gtest.h>
#include <wx/utils.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>
#include <functional>
#include <filesystem>
#include <iterator>
#include <thread>

#include "common/AppFolders.h"
#include "dsp/deck/CSoundSource.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVMainFrame.h"
#include "soundio/QVAudioMultiOutput.h"
#include "tests/gui/WxAppScope.h"
#include "tests/main_dj/ActionRig.h"
#include "tests/support/EngineSounds.h"

namespace {

float tone(int frame) { return enginesounds::tone(frame, 440.0, 0.5f); }

struct Aiff {
  int channels = 0, bits = 0;
  long frames = 0;
  std::vector<float> samples;  // interleaved
};

uint32_t be32(unsigned char const* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(unsigned char const* p) { return uint16_t(p[0] << 8 | p[1]); }

// A 16-bit PCM AIFF of the recorder read by its chunks (full scale written as 30000).
bool readAiff(std::string const& path, Aiff& out) {
  std::ifstream in(path, std::ios::binary);
  std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0 || bytes.compare(8, 4, "AIFF") != 0) return false;
  auto const* b = reinterpret_cast<unsigned char const*>(bytes.data());
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t const size = be32(b + at + 4);
    if (bytes.compare(at, 4, "COMM") == 0) {
      out.channels = be16(b + at + 8);
      out.frames = be32(b + at + 10);
      out.bits = be16(b + at + 14);
    } else if (bytes.compare(at, 4, "SSND") == 0) {
      size_t const data = at + 16 + be32(b + at + 8);
      for (size_t i = data; i + 1 < std::min(bytes.size(), at + 8 + size); i += 2)
        out.samples.push_back(static_cast<int16_t>(be16(b + i)) / 30000.0f);
    }
    at += 8 + size + (size & 1);
  }
  return out.channels == 2 && out.bits == 16;
}

float rms(std::vector<float> const& v) {
  double sum = 0;
  for (float s : v) sum += double(s) * s;
  return v.empty() ? 0.0f : float(std::sqrt(sum / v.size()));
}

class QVRecordingActionsTest : public ActionRig {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    ActionRig::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    frame_ = new QVMainFrame(manager_, "recording", wxSize(320, 240));
    appState().objects.mainFrame = frame_;
    processFolders().userHome = QVString::fromUtf8(dir_.path().string() + "/");
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      appState().objects.mainFrame = nullptr;
      frame_->Destroy();
      for (int i = 0; i < 10; ++i) wxYield();
    }
    ActionRig::TearDown();
  }
  bool recording() { return engine_->output().getRecordingTime() > 0 || switched("recording"); }

  WxAppScope app_;
  QVMainFrame* frame_ = nullptr;
};

}  // namespace

// On the type the chooser starts on (AIFF) the name decides; a type chosen in the list decides
// for itself, and the name's ending follows it.
TEST(completeRecordingNameTest, TheTypeChosenInTheListOrElseTheNameNamesTheFormat) {
  constexpr int kAiff = 0, kWav = 1, kMp3 = 2;
  struct Case {
    char const* chosen;
    int type;
    char const* expected;
  } const cases[] = {
      {"Set1", kAiff, "Set1.aif"},
      {"Set1.MP3", kAiff, "Set1.MP3"},
      {"my.aif.backup", kAiff, "my.aif.backup"},
      {"/home/dj/Night.AIF", kAiff, "/home/dj/Night.AIF"},
      {"/home/dj/set.wav", kAiff, "/home/dj/set.wav"},
      {"/home/dj/Set.WAV", kAiff, "/home/dj/Set.WAV"},
      {"/home/dj/Mix", kAiff, "/home/dj/Mix.aif"},
      {"/home/dj/Recording 2026-12-13 22-05-09.aif", kWav, "/home/dj/Recording 2026-12-13 22-05-09.wav"},
      {"/home/dj/Recording 2026-12-13 22-05-09.aif", kMp3, "/home/dj/Recording 2026-12-13 22-05-09.mp3"},
      {"/home/dj/Set.AIFF", kWav, "/home/dj/Set.wav"},
      {"/home/dj/Set.mp3", kWav, "/home/dj/Set.wav"},
      {"/home/dj/Set", kMp3, "/home/dj/Set.mp3"},
      {"/home/dj/Set.wav", kWav, "/home/dj/Set.wav"},
      {"my.aif.backup", kWav, "my.aif.backup.wav"},
      {"/home/dj/Set", 7, "/home/dj/Set.aif"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(completeRecordingName(c.chosen, c.type).toStdString(), c.expected) << c.chosen << " as " << c.type;
  }
}

// Two takes of one session, as a DJ records a set, stops and records the next: each file holds
// the whole take at the master's level.
TEST_F(QVRecordingActionsTest, RecordsEachTakeOfASessionIntoItsChosenFile) {
  CSoundSource& deck = engine_->deck(0);
  ASSERT_TRUE(enginesounds::loadWholeTrack(deck, writeTrack("tone.wav", 10 * 44100, tone)));
  deck.PlayPause(1);
  play(0.2);

  for (char const* take : {"Set1", "Set2"}) {
    SCOPED_TRACE(take);
    size_t const asked = dialogs_.choosers.size();
    dialogs_.choices.push_back(dir_.file(take));
    click("recording");
    ASSERT_EQ(dialogs_.choosers.size(), asked + 1);
    TQVFileChoice const& chooser = dialogs_.choosers.back();
    EXPECT_TRUE(chooser.save);
    EXPECT_EQ(chooser.wildcard.toStdString(), recordingWildcard(engine_->output().canRecordMp3()).toStdString());
    EXPECT_EQ(chooser.name.toStdString().rfind("Recording ", 0), 0u) << chooser.name.toStdString();
    EXPECT_EQ(chooser.folder.toStdString(), dir_.path().string() + "/");
    EXPECT_TRUE(switched("recording"));
    // The recorder's worker drains at the pace of a sound card: the steps keep that pace.
    std::vector<float> master;
    for (int i = 0; i < 20; ++i) {
      std::vector<float> const part = play(0.1);
      master.insert(master.end(), part.begin(), part.end());
      wxMilliSleep(100);
    }
    click("recording");
    EXPECT_FALSE(switched("recording"));

    Aiff file;
    ASSERT_TRUE(readAiff(dir_.file(std::string(take) + ".aif"), file));
    long const played = long(master.size() / 2);
    EXPECT_NEAR(file.frames, played, ActionRig::kBlock);
    EXPECT_EQ(long(file.samples.size() / 2), file.frames);
    EXPECT_GT(rms(master), 0.2f);
    EXPECT_NEAR(rms(file.samples), rms(master), 0.01f) << "the master's level";
  }
}

// Each type of the chooser's list, chosen with the name the chooser filled in (ending in .aif)
// and confirmed: the file written is of that type and named for it, and nothing else is.
TEST_F(QVRecordingActionsTest, EachTypeOfTheChoosersListIsTheTypeWritten) {
  CSoundSource& deck = engine_->deck(0);
  ASSERT_TRUE(enginesounds::loadWholeTrack(deck, writeTrack("tone.wav", 10 * 44100, tone)));
  deck.PlayPause(1);
  play(0.2);
  struct Type {
    char const* extension;
    std::function<bool(std::string const&)> isOfType;
  };
  std::vector<Type> types = {
      {"aif", [](std::string const& b) { return b.compare(0, 4, "FORM") == 0 && b.compare(8, 4, "AIFF") == 0; }},
      {"wav", [](std::string const& b) { return b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WAVE") == 0; }},
  };
  // The MP3 entry is in the list only when an encoder is found.
  if (engine_->output().canRecordMp3()) {
    types.push_back({"mp3", [](std::string const& b) {
                       return b.compare(0, 3, "ID3") == 0 || (b.size() > 1 && uint8_t(b[0]) == 0xFF && (uint8_t(b[1]) & 0xE0) == 0xE0);
                     }});
  }
  for (int type = 0; type < static_cast<int>(types.size()); ++type) {
    std::string const take = "Take" + std::to_string(type);
    SCOPED_TRACE(types[type].extension);
    dialogs_.choices.push_back(dir_.file(take + ".aif"));
    dialogs_.types.push_back(type);
    click("recording");
    ASSERT_TRUE(switched("recording"));
    for (int i = 0; i < 5; ++i) {
      play(0.1);
      wxMilliSleep(100);
    }
    click("recording");
    std::string const written = dir_.file(take + "." + types[type].extension);
    std::string const bytes = readFileText(written);
    EXPECT_GT(bytes.size(), 1000u) << written;
    EXPECT_TRUE(types[type].isOfType(bytes)) << written;
    for (Type const& other : types) {
      if (std::string(other.extension) != types[type].extension) {
        EXPECT_FALSE(std::filesystem::exists(dir_.file(take + "." + other.extension))) << other.extension;
      }
    }
  }
}

TEST_F(QVRecordingActionsTest, ACancelOrARefusedOverwriteLeavesTheButtonOff) {
  click("recording");  // no choice: a cancel
  EXPECT_FALSE(switched("recording"));
  EXPECT_FALSE(recording());

  // The chooser asked about "Set2" only; "Set2.aif" is an earlier recording.
  std::string const earlier = dir_.file("Set2.aif");
  std::ofstream(earlier) << "earlier";
  dialogs_.choices.push_back(dir_.file("Set2"));
  dialogs_.confirmations.push_back(false);
  click("recording");
  EXPECT_EQ(dialogs_.asked, (std::vector<std::string>{"confirm: Confirm"}));
  EXPECT_FALSE(switched("recording"));
  std::ifstream in(earlier);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "earlier");

  // Stopping while nothing records leaves the button off.
  FRecording(0, 0, 0, nullptr);
  EXPECT_FALSE(switched("recording"));
}

TEST(recordingWildcardTest, OffersEveryFormatTheRecorderWrites) {
  EXPECT_EQ(recordingWildcard(false).toStdString(), "Apple AIFF (*.aif)|*.aif|WAV (*.wav)|*.wav");
  EXPECT_EQ(recordingWildcard(true).toStdString(), "Apple AIFF (*.aif)|*.aif|WAV (*.wav)|*.wav|MP3 (*.mp3)|*.mp3");
}

TEST(defaultRecordingNameTest, NamesTheLocalDateAndTimeWithoutAColon) {
  setenv("TZ", "UTC", 1);
  tzset();
  std::time_t const when = 1797199509;  // 2026-12-13 22:05:09 UTC
  EXPECT_EQ(defaultRecordingName(when).toStdString(), "Recording 2026-12-13 22-05-09.aif");
  unsetenv("TZ");
  tzset();
}

// A script starts a recording from the render thread: the chooser opens on the main thread.
TEST_F(QVRecordingActionsTest, AStartFromAnotherThreadChoosesOnTheMainThread) {
  std::thread script([] { FRecording(1, 0, 0, nullptr); });
  script.join();
  EXPECT_TRUE(dialogs_.choosers.empty()) << "not on the script's thread";
  for (int i = 0; i < 200 && dialogs_.choosers.empty(); ++i) {
    wxYield();
    wxMilliSleep(5);
  }
  EXPECT_EQ(dialogs_.choosers.size(), 1u);
  EXPECT_FALSE(switched("recording")) << "cancelled";
}
