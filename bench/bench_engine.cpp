// The whole audio engine as the application builds and links it (the real timecode decoders
// behind the live inputs), on the null device stepped by this program: both decks playing an
// MP3 (decoded by the application's own decoder) 8 % fast with key lock, each with three effects on its strip
// (flanger, reverb, echo)
// besides the equaliser and the filter knob, a sampler looping, the pre-listen player playing,
// the limiter on and the master recorded. 60 s of audio at 128 and at 512 frames a block, on a
// device at the engine's 44100 Hz and on one at 48000 Hz, where the whole mix (and the live
// inputs) go through the sinc rate stretch; the time spent inside the device callbacks is the
// share of the real-time budget used (target: under 2 % of one core at 128 frames, with and
// without the stretch), measured as processor time of the stepping thread so that other work
// on the machine does not count. Prints the 99th percentile block too (rarer
// blocks measure the virtual machine's stolen time more than the engine).
//
// The stepping is held to at most three times real time, so that the pre-listen player's
// streaming thread keeps its ring filled as it would on a sound card, and never runs more than
// 0.9 s of audio ahead of what the master recorder has written: its ring holds a second and is
// drained every quarter second, 0.75 s of audio at three times real time, so the wait comes
// only when the drain is late, as on a loaded machine, where the ring overflowed and the
// recordings of the same set-up came out of different lengths (and levels). The recording
// must hold every block stepped; a run whose recording lost audio says so.
//
// `--rate`, `--frames` and `--seconds` run one set-up alone (for a profiler), `--runs N` keeps
// the cheapest of N runs of each set-up; `--help` lists them.
#include <fcntl.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/QVString.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/mixer/CQVMixer.h"
#include "dsp/mixer/CQVMixerChannel.h"
#include "dsp/players/QVPreviewPlayer.h"
#include "dsp/players/QVSamplerPlayer.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "platform/audio/null_device.h"
#include "soundio/CADevices.h"
#include "soundio/QVAudioMultiOutput.h"
#include "tests/support/DeckProbe.h"
#include "tests/support/EngineSounds.h"
#include "tests/support/GeneratedDrumMp3.h"

namespace {

using namespace enginesounds;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultAudioSeconds = 60;
constexpr double kMostTimesRealTime = 3.0;
constexpr double kMostSecondsAheadOfRecorder = 0.9;
constexpr double kLongestRecorderWaitSeconds = 10.0;
constexpr double kLongestAnalysisWaitSeconds = 30.0;
constexpr double kTargetShare = 0.02;
constexpr char const* kDeviceName = "Velmorant null audio (engine benchmark)";

struct Files {
  std::string folder, music, preview;
};

// Two minutes of music-like sound, as an MP3 through the recorder's encoder: a 124 BPM click
// over two chords, so that every effect and the limiter have something to work on. Eight bars
// repeated eight times.
Files writeFiles() {
  char pattern[] = "/tmp/bench_engine_XXXXXX";
  char* folder = mkdtemp(pattern);
  if (folder == nullptr) return {};
  Files f{folder, std::string(folder) + "/music.mp3", std::string(folder) + "/preview.wav"};
  int const beat = beatFrames(124.0);
  std::vector<float> bars(static_cast<size_t>(32 * beat));
  for (size_t i = 0; i < bars.size(); ++i) {
    int const n = static_cast<int>(i);
    bars[i] = clickTrack(n, beat, 0.4f) + tone(n, 220.0, 0.1f) + tone(n, 277.2, 0.1f);
  }
  if (!drum_mp3::writeMp3(f.music, bars, 8)) return {};
  writeWav(f.preview, 120 * kRate, [](int i) { return tone(i, 440.0, 0.2f); });
  return f;
}

// Processor time of the calling thread: what the callbacks cost, whatever else the machine
// runs meanwhile.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

int findDevice() { return findAudioDeviceByName(kDeviceName); }

struct Result {
  bool ran = false;        // false: the device or a deck could not be set up
  double share = 0.0;      // callback time over audio time
  double slowShare = 0.0;  // the block slower than 99 % of them, over its own duration
  double masterRmsDb = -320.0;  // of the master recording: that the engine played something
  long lostFrames = 0;          // stepped but missing from the master recording
  double secondsStepped = 0.0;  // less than asked when the recorder stopped writing
};

// Waits until the deck's analysis has ended, false after kLongestAnalysisWaitSeconds. Its
// automatic cue moves a deck that has not played yet: pressed before it arrived, play started
// at the track's start, pressed after, at the cue, so the two decks of one set-up started
// apart in some runs and together in others, and the mix (and the master level) differed.
bool waitForAnalysis(CSoundSource& deck) {
  auto const deadline = Clock::now() + std::chrono::duration<double>(kLongestAnalysisWaitSeconds);
  while (DeckProbe(deck).analysisComplete() == 0) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits until the master recorder has written all but `mostAhead` seconds of `stepped`; false
// when it made no progress for kLongestRecorderWaitSeconds (it stopped writing).
bool waitForRecorder(QVAudioMultiOutput& out, double stepped, double mostAhead) {
  auto const since = Clock::now();
  float written = out.getRecordingTime();
  while (stepped - written > mostAhead) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    float const now = out.getRecordingTime();
    if (now != written) {
      written = now;
      continue;
    }
    if (std::chrono::duration<double>(Clock::now() - since).count() > kLongestRecorderWaitSeconds) return false;
  }
  return true;
}

// The device layer and the reverb engine report what they set up, as they do in the
// application; the benchmark's own lines are easier to read without it.
class QuietOutput {
 public:
  QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) {
      saved_[fd - 1] = dup(fd);
      int const null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, fd);
        close(null);
      }
    }
  }
  ~QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) {
      if (saved_[fd - 1] < 0) continue;
      dup2(saved_[fd - 1], fd);
      close(saved_[fd - 1]);
    }
  }
  QuietOutput(QuietOutput const&) = delete;
  QuietOutput& operator=(QuietOutput const&) = delete;

 private:
  int saved_[2] = {-1, -1};
};

Result runEngine(Files const& files, int blockFrames, int deviceRate, int audioSeconds) {
  auto& null = platform::NullAudioBackend::instance();
  platform::NullAudioDeviceConfig device;
  device.name = kDeviceName;
  device.rate = deviceRate;
  device.frames = blockFrames;
  device.paced = false;
  null.setEnabled(true);
  null.configure({device});
  scanAudioDevices();
  int const index = findDevice();
  if (index < 0) return {};

  QVAudioEngine engine(QVString::fromUtf8(files.folder), nullptr);
  QVAudioMultiOutput& out = engine.output();
  out.updateAudioDevices(index, -1, blockFrames, nullptr, 0);
  out.updateRoutingForOutputDeck(0, 1);
  out.updateRoutingForOutputDeck(1, 1);
  out.updateRoutingForOutputSamplerMic(1);
  out.setLimiter(true);
  engine.installRecordingTap();
  out.startRecording((files.folder + "/master.wav").c_str());

  for (int deck = 0; deck < QVAudioEngine::kDecks; ++deck) {
    if (!loadWholeTrack(engine.deck(deck), files.music) || !waitForAnalysis(engine.deck(deck))) return {};
    engine.deck(deck).SetMasterTempo(1);
    engine.deck(deck).SetPitch(800);  // +8 %: the key lock has real work to do
    engine.deck(deck).PlayPause(1);
    CQVMixerChannel& strip = engine.deckStrip(deck);
    for (int slot : {4, 8, 9}) strip.SetFxDryWet(slot, 0.5f);
    strip.SetEq(1, 3.0f);
    strip.SetFxDryWet(19, 0.3f);  // the filter knob a little to the left
  }
  std::vector<float> sample;
  for (int i = 0; i < 2 * kRate; ++i)
    for (int c = 0; c < 2; ++c) sample.push_back(tone(i, 110.0, 0.1f));
  QVSamplerPlayer& sampler = engine.sampler(0);
  sampler.Open(sample.data(), 2 * kRate);
  sampler.SetLooping(1);
  sampler.SetPlaying(1);
  engine.preview().OpenFileName(QVString::fromUtf8(files.preview));
  engine.preview().SetPlaying(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the streaming threads fill up

  int const blocks = audioSeconds * deviceRate / blockFrames;
  double const blockSeconds = double(blockFrames) / deviceRate;
  std::vector<double> took(static_cast<size_t>(blocks));
  // A wait for the recorder moves the schedule on rather than leaving a run of blocks to
  // catch up back to back: blocks in a burst find the caches warm and measure cheaper.
  auto schedule = Clock::now();
  int stepped = 0;
  for (; stepped < blocks; ++stepped) {
    double const before = threadSeconds();
    null.step(1);
    took[size_t(stepped)] = threadSeconds() - before;
    double const ahead = (stepped + 1) * blockSeconds / kMostTimesRealTime -
                         std::chrono::duration<double>(Clock::now() - schedule).count();
    if (ahead > 0.01) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
    auto const waitFrom = Clock::now();
    if (!waitForRecorder(out, (stepped + 1) * blockSeconds, kMostSecondsAheadOfRecorder)) {
      ++stepped;
      break;
    }
    schedule += Clock::now() - waitFrom;
  }
  out.stopRecording();
  took.resize(size_t(stepped));
  Result r;
  r.ran = true;
  double busy = 0.0;
  for (double t : took) busy += t;
  r.share = busy / (stepped * blockSeconds);
  r.secondsStepped = stepped * blockSeconds;
  std::vector<double> sorted = took;
  std::sort(sorted.begin(), sorted.end());
  r.slowShare = sorted[sorted.size() * 99 / 100] / blockSeconds;
  std::vector<float> recorded;
  TDSPAudioFormat format;
  // The engine runs at kRate whatever the device's rate: that many frames a second recorded.
  long const steppedFrames = std::lround(double(stepped) * blockSeconds * kRate);
  if (readWav16(files.folder + "/master.wav", recorded, format) && !recorded.empty()) {
    r.lostFrames = std::max(0L, steppedFrames - long(recorded.size() / 2));
    double energy = 0.0;
    for (float v : recorded) energy += double(v) * v;
    r.masterRmsDb = 10.0 * std::log10(energy / double(recorded.size()) + 1e-32);
  }
  return r;
}

struct Options {
  std::vector<int> rates{kRate, 48000};
  std::vector<int> frames{128, 512};
  int seconds = kDefaultAudioSeconds;
  int runs = 1;
};

void printUsage(char const* program) {
  std::printf(
      "usage: %s [--rate HZ] [--frames N] [--seconds S] [--runs N]\n"
      "  --rate HZ     only the device at HZ (44100: no stretch; any other: the sinc stretch)\n"
      "  --frames N    only blocks of N frames (1 to 4096)\n"
      "  --seconds S   seconds of audio a run steps through (default %d)\n"
      "  --runs N      runs of each set-up; the cheapest is printed (default 1)\n"
      "  --help        this text\n"
      "Without options: 128 and 512 frames at 44100 and 48000 Hz, one run each.\n",
      program, kDefaultAudioSeconds);
}

// A whole number within [lo, hi], or false.
bool parseCount(char const* text, int lo, int hi, int& value) {
  char* end = nullptr;
  long const v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < lo || v > hi) return false;
  value = static_cast<int>(v);
  return true;
}

// 0: run; 1: a bad option (reported); 2: help printed.
int parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string const arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      printUsage(argv[0]);
      return 2;
    }
    int value = 0;
    bool const hasValue = i + 1 < argc;
    bool ok = hasValue;
    if (arg == "--rate" && hasValue) {
      ok = parseCount(argv[++i], 8000, 192000, value);
      options.rates = {value};
    } else if (arg == "--frames" && hasValue) {
      ok = parseCount(argv[++i], 1, 4096, value);
      options.frames = {value};
    } else if (arg == "--seconds" && hasValue) {
      ok = parseCount(argv[++i], 1, 3600, options.seconds);
    } else if (arg == "--runs" && hasValue) {
      ok = parseCount(argv[++i], 1, 100, options.runs);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "%s: bad option or value near \"%s\"\n", argv[0], arg.c_str());
      printUsage(argv[0]);
      return 1;
    }
  }
  return 0;
}

// The cheapest of `runs` runs: the others measured the machine's other work as well.
Result cheapestRun(Files const& files, int frames, int deviceRate, int seconds, int runs) {
  Result best;
  for (int run = 0; run < runs; ++run) {
    Result r;
    {
      QuietOutput quiet;
      r = runEngine(files, frames, deviceRate, seconds);
    }
    if (!r.ran) return r;
    if (!best.ran || r.share < best.share) best = r;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int const parsed = parseOptions(argc, argv, options);
  if (parsed != 0) return parsed == 2 ? 0 : 2;
  Files const files = writeFiles();
  if (files.folder.empty()) {
    std::printf("cannot write the music (a temporary folder, the MP3 encoder)\n");
    return 1;
  }
  std::printf("whole engine, %d s of audio: two decks at +8 %% with key lock, flanger, reverb and echo on "
              "their strips, a sampler, pre-listen, limiter, master recording%s\n",
              options.seconds, options.runs > 1 ? "; cheapest of several runs" : "");
  int status = 0;
  for (int deviceRate : options.rates) {
    for (int frames : options.frames) {
      Result const r = cheapestRun(files, frames, deviceRate, options.seconds, options.runs);
      char const* stretch = deviceRate == kRate ? "no stretch  " : "sinc stretch";
      if (!r.ran) {
        std::printf("%4d frames a block at %d Hz: the null device or a deck could not be set up\n", frames,
                    deviceRate);
        status = 1;
        break;
      }
      bool const met = frames != 128 || r.share < kTargetShare;
      std::printf("%4d frames a block at %d Hz, %s: %5.2f %% of one core%s (99th percentile block: %4.1f %% of "
                  "its time; master recorded at %.1f dB RMS)\n",
                  frames, deviceRate, stretch, 100.0 * r.share, met ? "" : "  ABOVE TARGET", 100.0 * r.slowShare,
                  r.masterRmsDb);
      if (r.lostFrames > 0)
        std::printf("  the master recording lost %ld frames: the level is not comparable\n", r.lostFrames);
      if (r.secondsStepped + 1.0 < options.seconds)
        std::printf("  the master recorder stopped writing: the run ended after %.1f s\n", r.secondsStepped);
    }
    if (status != 0) break;
  }
  std::error_code ignored;
  std::filesystem::remove_all(files.folder, ignored);
  return status;
}
