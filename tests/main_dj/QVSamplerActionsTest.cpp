// The sampler section of our default skin over the real engine: slots filled from files,
// bank files, the master and a deck's loop, played in the three modes and heard in the
// master.
#include "main_dj/actions/QVSamplerActions.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/AppFolders.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/mixer/CQVMixer.h"
#include "dsp/players/QVSamplerPlayer.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeDropDown.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/script/QVScriptCallTable.h"
#include "tests/main_dj/ActionRig.h"
#include "tests/support/EngineSounds.h"

namespace {

constexpr double kSamplerToneHz = 330.0;
constexpr float kToneLevel = 0.3f;

float toneSample(int frame) { return enginesounds::tone(frame, kSamplerToneHz, kToneLevel); }
float clicks(int frame) { return enginesounds::clickTrack(frame, enginesounds::beatFrames(120), 0.5f); }

double toneIn(std::vector<float> const& master) {
  return enginesounds::toneAmplitude(master, 2, 0, 0, long(master.size() / 2), kSamplerToneHz);
}

class QVSamplerActionsTest : public ActionRig {
 protected:
  void SetUp() override {
    ActionRig::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    samples_ = dir_.path() / "Samples";
    std::filesystem::create_directories(samples_);
    processFolders().samples = QVString::fromUtf8(samples_.string() + "/");
    tonePath_ = writeTrack("tone.wav", 44100, toneSample);
  }
  QVSamplerPlayer& slot(int i) { return engine_->sampler(i); }
  QVNodeDropDown* list(char const* action, int deck = 0) { return dynamic_cast<QVNodeDropDown*>(node(action, deck)); }
  int knob(char const* action) { return dynamic_cast<QVNodeSliderKnob*>(node(action))->GetPos(); }
  // A click on sampler 1's empty slot opens the load dialog.
  void loadToneIntoSampler1() {
    dialogs_.choices.push_back(tonePath_);
    click("sampler1_play");
    ASSERT_GT(slot(0).GetLength(), 0);
  }

  std::filesystem::path samples_;
  std::string tonePath_;
};

}  // namespace

TEST(samplerFilterForKnobTest, LowPassBelowZeroHighPassAboveOffAtZero) {
  struct Case {
    int knob;
    bool lowPass;
    float hz;
  } const cases[] = {{-1, true, 19409}, {-64, true, 34.3f}, {1, false, 34.3f}, {63, false, 17549}, {0, true, 0}};
  for (Case const& c : cases) {
    TQVSamplerFilter const f = samplerFilterForKnob(c.knob);
    EXPECT_EQ(f.lowPass, c.lowPass) << c.knob;
    EXPECT_NEAR(f.frequency, c.hz, c.hz * 0.001f + 0.5f) << c.knob;
  }
}

TEST(samplerPitchTextTest, HundredthsOfAPercentWithTheSignTheKnobMeans) {
  struct Case {
    int knob;
    char const* text;
  } const cases[] = {{0, "0 %"}, {-250, "2.50 %"}, {5, "-0.05 %"}, {1234, "-12.34 %"}, {-5000, "50.00 %"}};
  for (Case const& c : cases) EXPECT_EQ(samplerPitchText(c.knob).toStdString(), c.text) << c.knob;
}

TEST(samplerRecordingNameTest, NamesTheSlotAndTheLocalTimeInEnglish) {
  char const* const old = std::getenv("TZ");
  std::string const saved = old != nullptr ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  std::tm when{};
  when.tm_year = 2026 - 1900, when.tm_mon = 11, when.tm_mday = 10, when.tm_hour = 22, when.tm_min = 45;
  long long const t = static_cast<long long>(timegm(&when));
  EXPECT_EQ(samplerRecordingName("/data/Samples", t, 2).toStdString(), "/data/Samples/sample-Dec10-224500-2.aif");
  EXPECT_EQ(samplerRecordingName("/data/Samples/", t + 5, 0).toStdString(), "/data/Samples/sample-Dec10-224505-0.aif");
  if (old != nullptr) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST_F(QVSamplerActionsTest, PlaysInTheThreeModes) {
  loadToneIntoSampler1();
  EXPECT_EQ(text("sampler1_name"), "tone.wav");
  EXPECT_EQ(knob("sampler1_vol"), 127);
  EXPECT_EQ(slot(0).GetPlaying(), 0);

  // Toggle (no preference): a press plays, the next stops and rewinds.
  press("sampler1_play");
  EXPECT_GT(toneIn(play(0.3)), 0.5 * kToneLevel);
  release("sampler1_play");
  EXPECT_EQ(slot(0).GetPlaying(), 1) << "a release does not stop it";
  press("sampler1_play");
  release("sampler1_play");
  play(0.05);
  EXPECT_EQ(slot(0).GetPlaying(), 0);
  EXPECT_LT(toneIn(play(0.3)), 0.01);
  EXPECT_EQ(slot(0).GetCurrentPos(), 0);

  // Hold: only while the button is held.
  useSamplerMode(2);
  press("sampler1_play");
  EXPECT_GT(toneIn(play(0.3)), 0.5 * kToneLevel);
  release("sampler1_play");
  play(0.05);
  EXPECT_LT(toneIn(play(0.3)), 0.01);

  // Restart: a press while playing starts again from the beginning.
  useSamplerMode(1);
  press("sampler1_play");
  play(0.5);
  int const before = slot(0).GetCurrentPos();
  press("sampler1_play");
  play(0.05);
  EXPECT_EQ(slot(0).GetPlaying(), 1);
  EXPECT_LT(slot(0).GetCurrentPos(), before / 2);

  // The right button stops and rewinds in every mode.
  press("sampler1_play", 0, 1);
  play(0.05);
  EXPECT_EQ(slot(0).GetPlaying(), 0);
}

// The instant button plays from the start while it is held, whatever the play mode, and the
// stop button stops and rewinds; a script's samplerPlay and samplerStop do the same.
TEST_F(QVSamplerActionsTest, InstantPlaysFromTheStartWhileHeldAndStopRewinds) {
  loadToneIntoSampler1();
  useSamplerMode(0);
  press("sampler1_instant");
  EXPECT_GT(toneIn(play(0.3)), 0.5 * kToneLevel);
  release("sampler1_instant");
  play(0.05);
  EXPECT_EQ(slot(0).GetPlaying(), 0) << "the release stops it";
  EXPECT_EQ(slot(0).GetCurrentPos(), 0);

  press("sampler1_play");
  play(0.3);
  ASSERT_EQ(slot(0).GetPlaying(), 1);
  press("sampler1_instant");
  play(0.01);
  EXPECT_LT(slot(0).GetCurrentPos(), 44100 / 10) << "from the start again";
  click("sampler1_stop");
  play(0.05);
  EXPECT_EQ(slot(0).GetPlaying(), 0);
  EXPECT_EQ(slot(0).GetCurrentPos(), 0);
  EXPECT_LT(toneIn(play(0.3)), 0.01);

  executeCallDj("samplerPlay", 2, std::array<int, 1>{1}.data(), 1);
  EXPECT_GT(toneIn(play(0.3)), 0.5 * kToneLevel) << "a script's play";
  executeCallDj("samplerStop", 2, std::array<int, 1>{1}.data(), 1);
  play(0.05);
  EXPECT_EQ(slot(0).GetPlaying(), 0) << "a script's stop";
}

TEST_F(QVSamplerActionsTest, VolumeAndMonitorReachTheSlotsMixerChannel) {
  loadToneIntoSampler1();
  slot(0).SetLooping(1);
  press("sampler1_play");
  double const full = toneIn(play(0.5));
  turn("sampler1_vol", 0, 64);
  EXPECT_EQ(text("sampler1_vol_val"), "50");
  play(0.1);
  EXPECT_LT(toneIn(play(0.5)), full * 0.8);
  // The master volume moves every slot's knob, which each apply.
  turn("sampler_master_volume", 0, 0);
  EXPECT_EQ(knob("sampler1_vol"), 0);
  EXPECT_EQ(knob("sampler8_vol"), 0);
  play(0.1);
  EXPECT_LT(toneIn(play(0.5)), 0.001);

  // The headphone monitor, a switch where a skin shows it.
  dynamic_cast<QVNodeButton*>(node("sampler1_monitor"))->setSwitchMode(true);
  click("sampler1_monitor");
  EXPECT_NEAR(engine_->mixer().cueLevelOf(QVAudioEngine::kFirstSamplerChannel), 0.909f, 0.001f);
  click("sampler1_monitor");
  EXPECT_FLOAT_EQ(engine_->mixer().cueLevelOf(QVAudioEngine::kFirstSamplerChannel), 0.0f);
}

TEST_F(QVSamplerActionsTest, TheFilterKnobCutsTheSlot) {
  loadToneIntoSampler1();
  slot(0).SetLooping(1);
  press("sampler1_play");
  double const open = toneIn(play(0.5));
  turn("sampler1_filter", 0, -63);  // a low-pass at about 35 Hz
  play(0.1);
  EXPECT_LT(toneIn(play(0.5)), open * 0.1);
  turn("sampler1_filter", 0, 0);
  play(0.1);
  EXPECT_NEAR(toneIn(play(0.5)), open, open * 0.05);
}

TEST_F(QVSamplerActionsTest, ABankFileFillsTheSlotsItNames) {
  std::ofstream(samples_ / "sampler.xml") << R"(<?xml version="1.0"?>
<sampler>
  <sample index="1" file="tone.wav" volume="100" pitch="0" beats="4" loop="1"/>
  <sample index="2" file="tone.wav" volume="90" pitch="-250" autosync="1"/>
  <sample index="9" file="tone.wav" volume="90"/>
  <other index="3" file="tone.wav"/>
</sampler>)";
  std::filesystem::copy_file(tonePath_, samples_ / "tone.wav");
  LoadSamplerBanks(processFolders().samples + "sampler.xml", processFolders().samples);

  EXPECT_EQ(text("sampler1_name"), "tone.wav");
  EXPECT_EQ(knob("sampler1_vol"), 100);
  EXPECT_EQ(list("dropdown_sampler1_beats")->getSelected(), 3) << "4 beats";
  EXPECT_EQ(text("sampler1_bpm_val"), "240") << "4 beats in one second";
  EXPECT_TRUE(switched("sampler1_loop"));
  // No beat count: a tempo cannot be followed, so the user is told and sync stays off.
  EXPECT_GT(slot(1).GetLength(), 0);
  EXPECT_EQ(list("dropdown_sampler2_beats")->getSelected(), 0);
  EXPECT_EQ(text("sampler2_pitch_val"), "2.50 %");
  EXPECT_EQ(text("sampler2_bpm_val"), "---");
  EXPECT_FALSE(switched("sampler2_sync"));
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].rfind("inform: ", 0), 0u);
  for (int i = 2; i < QVAudioEngine::kSamplers; ++i) EXPECT_EQ(slot(i).GetLength(), 0) << i;
  // Sync pressed later without a tempo: the button goes off, and the message is only for loads.
  dynamic_cast<QVNodeButton*>(node("sampler2_sync"))->setSwitchMode(true);
  click("sampler2_sync");
  EXPECT_FALSE(switched("sampler2_sync"));
  EXPECT_EQ(dialogs_.asked.size(), 1u);

  // A bank that does not parse changes nothing.
  std::ofstream(samples_ / "broken.xml") << "<sampler><sample index=";
  LoadSamplerBanks(processFolders().samples + "broken.xml", processFolders().samples);
  EXPECT_EQ(text("sampler1_name"), "tone.wav");
}

// Each sampler's list offers the samples folder's bank, the bank's own samples first: a choice
// puts that sample on the sampler with the settings the bank gives it, and the list shows its
// title again.
TEST_F(QVSamplerActionsTest, TheBankListPutsTheChosenSampleOnItsSampler) {
  std::ofstream(samples_ / "sampler.xml") << R"(<?xml version="1.0"?>
<sampler>
  <sample index="1" file="tone.wav" volume="90" beats="4" loop="1"/>
</sampler>)";
  std::filesystem::copy_file(tonePath_, samples_ / "tone.wav");
  std::filesystem::copy_file(tonePath_, samples_ / "a-recording.aif");
  std::ofstream(samples_ / "notes.txt") << "not a sound";
  std::filesystem::create_directories(samples_ / "more.wav");
  refreshSamplerBankLists();
  QVNodeDropDown* third = list("dropdown_sampler3");
  ASSERT_NE(third, nullptr);
  ASSERT_EQ(third->getTotalItems(), 3) << "the title, the bank's sample, the folder's other sound";
  EXPECT_EQ(third->getSelected(), 0);
  EXPECT_EQ(third->getCaption().toStdString(), "Samples");

  third->setSelected(2, true);
  EXPECT_GT(slot(2).GetLength(), 0);
  EXPECT_EQ(text("sampler3_name"), "a-recording.aif");
  EXPECT_EQ(knob("sampler3_vol"), 127) << "a sound the bank does not name plays as loaded";
  // Its position slider draws the sound: a peak for every 100 frames of the one-second tone.
  std::vector<float> const& drawn = dynamic_cast<QVNodeSliderKnob*>(node("sampler3_pos"))->overview;
  ASSERT_EQ(drawn.size(), 441u);
  EXPECT_NEAR(drawn[200], kToneLevel, 0.02f);
  EXPECT_EQ(third->getSelected(), 0) << "ready for the next choice";
  EXPECT_EQ(third->getCaption().toStdString(), "Samples");

  list("dropdown_sampler4")->setSelected(1, true);
  EXPECT_EQ(text("sampler4_name"), "tone.wav");
  EXPECT_EQ(knob("sampler4_vol"), 90) << "the bank's settings come with its sample";
  EXPECT_EQ(list("dropdown_sampler4_beats")->getSelected(), 3) << "4 beats";
  EXPECT_TRUE(switched("sampler4_loop"));
  for (int i : {0, 1, 4, 5, 6, 7}) EXPECT_EQ(slot(i).GetLength(), 0) << i;
}

// Recording a sample from the master replaces a loaded one only after the user agrees. Our
// default skin's sampler view draws the record button as a switch.
TEST_F(QVSamplerActionsTest, RecordsASampleFromTheMasterAfterConfirmation) {
  ASSERT_TRUE(dynamic_cast<QVNodeButton*>(node("sampler1_rec"))->isSwitch);
  loadToneIntoSampler1();
  int const toneLength = slot(0).GetLength();
  click("sampler1_rec");  // "no"
  EXPECT_EQ(dialogs_.asked, (std::vector<std::string>{"confirm: Confirm recording"}));
  EXPECT_FALSE(switched("sampler1_rec"));
  EXPECT_EQ(slot(0).GetLength(), toneLength);
  EXPECT_EQ(slot(0).getRecordingTime(), 0.0f);

  CSoundSource& deck = engine_->deck(0);
  ASSERT_TRUE(enginesounds::loadWholeTrack(deck, writeTrack("clicks.wav", 10 * 44100, clicks)));
  deck.PlayPause(1);
  dialogs_.confirmations.push_back(true);
  click("sampler1_rec");
  ASSERT_TRUE(switched("sampler1_rec"));
  for (int i = 0; i < 10; ++i) {  // about a second, at a sound card's pace for the recorder
    play(0.1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  click("sampler1_rec");
  std::vector<std::string> recorded;
  for (auto const& entry : std::filesystem::directory_iterator(samples_)) recorded.push_back(entry.path().filename());
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].rfind("sample-", 0), 0u);
  EXPECT_EQ(recorded[0].substr(recorded[0].size() - 6), "-0.aif");
  EXPECT_EQ(text("sampler1_name"), recorded[0]);
  EXPECT_NEAR(slot(0).GetLength(), 44100, 4410);
}

// A half-beat loop is repeated to make one beat; a loop longer than a slot holds is refused
// before anything is taken from the deck.
TEST_F(QVSamplerActionsTest, SendsADeckLoopToASlot) {
  CSoundSource& deck = engine_->deck(0);
  ASSERT_TRUE(enginesounds::loadWholeTrack(deck, writeTrack("clicks.wav", 60 * 44100, clicks)));
  for (int i = 0; i < 200 && deck.GetCurrentBeatSize() <= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NEAR(deck.GetCurrentBeatSize(), 22050, 30) << "the deck knows its tempo";
  deck.SetPositionAsync(44100);
  play(0.05);
  ASSERT_EQ(deck.DoLoopFixed(32, false), 1);
  play(0.05);
  int const loop = deck.GetCurrentLoopSize();
  ASSERT_GT(loop, 10000);

  list("dropdown_send_loop_to")->setSelected(2, true);  // sampler 2
  EXPECT_EQ(list("dropdown_send_loop_to")->getSelected(), 0);
  EXPECT_EQ(slot(1).GetLength(), 2 * loop);
  EXPECT_EQ(text("sampler2_name"), "loop");
  EXPECT_EQ(list("dropdown_sampler2_beats")->getSelected(), 1) << "one beat";
  EXPECT_EQ(knob("sampler2_vol"), 102);
  EXPECT_TRUE(switched("sampler2_loop"));
  EXPECT_TRUE(switched("sampler2_sync"));

  deck.ExitLoop(1);
  play(0.05);
  ASSERT_EQ(deck.DoLoopFixed(64 * 64, false), 1);  // 64 beats: 1,411,200 frames
  play(0.05);
  list("dropdown_send_loop_to")->setSelected(2, true);
  EXPECT_EQ(slot(1).GetLength(), 2 * loop) << "the earlier sample stays";
  EXPECT_EQ(text("sampler2_name"), "loop");
}
