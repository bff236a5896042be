#include "dsp/nreverb/CEffectPlateReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "dsp/nreverb/nrev/QV_diag.h"
#include "dsp/nreverb/nrev/QV_nrev.h"
#include "tests/dsp/effects/EffectSignals.h"
#include "tests/dsp/nreverb/DecayTime.h"

namespace {

std::unique_ptr<CEffectPlateReverb> reverb(int preset = 0) {
  testing::internal::CaptureStderr();
  auto fx = std::make_unique<CEffectPlateReverb>(nullptr, nullptr);
  fx->setparam(0, preset);
  float none[1][2] = {};
  fx->process(none, 0, 120.0f);  // the preset is applied at the start of a block
  fx->setparam(1, 0);            // ignored, but prints what that block held back
  testing::internal::GetCapturedStderr();
  return fx;
}

Signal impulse(int frames) {
  return stereoSignal(
      frames, [](int i) { return i == 0 ? 1.0f : 0.0f; }, [](int) { return 0.0f; });
}

int firstNonZeroFrom(std::vector<float> const& v, int from) {
  for (size_t i = static_cast<size_t>(from); i < v.size(); ++i)
    if (v[i] != 0.0f) return static_cast<int>(i);
  return -1;
}

TEST(CEffectPlateReverbTest, PresetTable) {
  struct Row {
    float room, wet, feedback, damp, damp2, damp3, width, preDelay;
    long initialDelay;
  };
  Row const rows[] = {
      {2.05f, -10, 0.65f, 0.3f, 0.7f, 0.43f, 0.9f, 10, 441}, {3.05f, -15, 0.6f, 0.85f, 0.85f, 0.1f, 1.0f, 15, 661},
      {1.0f, -10, 0.7f, 0.4f, 0.2f, 0.25f, 0.9f, 1, 44},     {1.0f, -10, 0.6f, 0.9f, 0.9f, 0.1f, 1.0f, 0, 0},
      {2.98f, -15, 0.6f, 0.21f, 0.6f, 0.05f, 1.0f, 20, 882}, {1.07f, -10, 0.56f, 0.9f, 0.9f, 0.2f, 1.0f, 5, 220},
  };
  for (int p = 0; p < 6; ++p) {
    auto fx = reverb(p);
    QV_nrev& e = fx->engine();
    Row const& r = rows[p];
    EXPECT_EQ(fx->getparam(0), p);
    EXPECT_FLOAT_EQ(e.getroomsize(), r.room) << p;
    EXPECT_FLOAT_EQ(e.getwet(), r.wet) << p;
    EXPECT_FLOAT_EQ(e.getdry(), -2.0f) << p;
    EXPECT_FLOAT_EQ(e.getfeedback(), r.feedback) << p;
    EXPECT_FLOAT_EQ(e.getdamp(), r.damp) << p;
    EXPECT_FLOAT_EQ(e.getdamp2(), r.damp2) << p;
    EXPECT_FLOAT_EQ(e.getdamp3(), r.damp3) << p;
    EXPECT_FLOAT_EQ(e.getwidth(), r.width) << p;
    EXPECT_EQ(e.getInitialDelay(), r.initialDelay) << p;
    EXPECT_EQ(e.getSampleRate(), 44100.0f);
    EXPECT_EQ(e.getOSFactor(), 1);
  }
}

// The decay each preset gives an impulse, recorded as a test property. The damping inside the
// combs shortens the decay of the high frequencies, so the broadband figure lies somewhat
// below the room size.
TEST(CEffectPlateReverbTest, DecayTimePerPreset) {
  float const room[] = {2.05f, 3.05f, 1.0f, 1.0f, 2.98f, 1.07f};
  for (int p = 0; p < 6; ++p) {
    auto fx = reverb(p);
    fx->start();
    Signal s = impulse(static_cast<int>(44100 * room[p] * 2));
    runBlocks(*fx, s, 1024);
    std::vector<float> wet = channelOf(s, 0);
    wet[0] = 0.0f;  // the dry impulse itself
    double const t60 = t60Seconds(wet);
    RecordProperty("t60_preset_" + std::to_string(p), std::to_string(t60));
    EXPECT_GT(t60, 0.65 * room[p]) << p;
    EXPECT_LT(t60, 1.1 * room[p]) << p;
  }
}

// Preset 3 after preset 0 drops the 10 ms pre-delay: the reverberation sets in 441 frames
// earlier. The dry signal stays where it was, at -2 dB.
TEST(CEffectPlateReverbTest, PresetChangeRemovesThePreDelay) {
  auto fx = reverb(0);
  fx->start();
  Signal a = impulse(8000);
  runBlocks(*fx, a, 512);
  EXPECT_FLOAT_EQ(a[0], std::pow(10.0f, -2.0f / 20.0f));
  int const delayedOnset = firstNonZeroFrom(channelOf(a, 0), 1);

  testing::internal::CaptureStderr();
  fx->setparam(0, 3);
  fx->start();
  Signal b = impulse(8000);
  runBlocks(*fx, b, 512);
  fx->setparam(1, 0);
  testing::internal::GetCapturedStderr();
  EXPECT_FLOAT_EQ(b[0], a[0]);
  EXPECT_EQ(firstNonZeroFrom(channelOf(b, 0), 1), delayedOnset - 441);
}

TEST(CEffectPlateReverbTest, ParametersOtherThanThePresetChangeNothing) {
  auto a = reverb(2);
  auto b = reverb(2);
  testing::internal::CaptureStderr();
  b->setparam(1, 800);
  b->setparam(2, 300);
  b->setparam(0, 9);
  EXPECT_EQ(b->getparam(0), 9);
  EXPECT_EQ(b->getparam(1), 0);
  a->start();
  b->start();
  Signal x = sineSignal(6000, 330.0), y = x;
  runBlocks(*a, x, 512);
  runBlocks(*b, y, 512);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(x, y);
}

TEST(CEffectPlateReverbTest, BlocksItDoesNotTake) {
  auto fx = reverb(0);
  fx->start();
  Signal big = sineSignal(4411, 500.0);
  Signal const in = big;
  fx->process(framesOf(big), 4411, 120.0f);
  EXPECT_EQ(big, in);
  fx->process(framesOf(big), 0, 120.0f);
  EXPECT_EQ(big, in);
  Signal full = sineSignal(4410, 500.0);
  Signal const fullIn = full;
  fx->process(framesOf(full), 4410, 120.0f);
  EXPECT_NE(full, fullIn);
}

// Stopping keeps the tail in the network; starting again empties it at once.
TEST(CEffectPlateReverbTest, StopKeepsTheTailStartSilencesIt) {
  auto fx = reverb(1);
  fx->start();
  Signal s = sineSignal(4410, 300.0);
  runBlocks(*fx, s, 441);
  fx->stop();
  Signal idle = constantSignal(512, 0.0f);
  runBlocks(*fx, idle, 512);
  EXPECT_EQ(rms(channelOf(idle, 0)), 0.0);  // not running: untouched
  auto tail = reverb(1);
  Signal s2 = sineSignal(4410, 300.0);
  tail->start();
  runBlocks(*tail, s2, 441);
  Signal ringing = constantSignal(4410, 0.0f);
  runBlocks(*tail, ringing, 441);
  EXPECT_GT(rms(channelOf(ringing, 0)), 1e-4);
  fx->start();
  Signal after = constantSignal(4410, 0.0f);
  runBlocks(*fx, after, 441);
  EXPECT_EQ(rms(channelOf(after, 0)), 0.0);
  EXPECT_EQ(rms(channelOf(after, 1)), 0.0);
}

// With tracing on, a preset applied on the audio thread prints nothing there; its lines come
// out on the next setting, from the setting thread.
TEST(CEffectPlateReverbTest, DiagnosticsWaitForTheSettingThread) {
  QV_diag::setTracing(true);
  auto fx = reverb(0);
  fx->start();
  testing::internal::CaptureStderr();
  fx->setparam(0, 4);
  Signal s = sineSignal(512, 200.0);
  runBlocks(*fx, s, 512);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  fx->setparam(0, 4);
  std::string const log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("revbase::setInitialDelay(882) delayW(882))\n"), std::string::npos) << log;
  EXPECT_NE(log.find("delay::setsize(882)\n"), std::string::npos) << log;
  QV_diag::setTracing(false);
}

}  // namespace
