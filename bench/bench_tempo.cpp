// Speed and accuracy of the whole-track analysis (onset curve, envelope, loudness, tempo and
// beats) of both tempo detectors. Speed is audio time over CPU time: 100x means a minute of
// audio is analysed in 0.6 CPU seconds. Without arguments, the corpus table is followed by our
// cost beside aubio's and bpm-tools' tempo commands on the same file, as ratios.
//
//   bench_tempo                        the generated corpus as 5-minute tracks
//   bench_tempo --seconds N            the same corpus at N seconds a track
//   bench_tempo --quick                the tests' corpus
//   bench_tempo --peers [N]            only the comparison with aubio and bpm-tools (below)
//   bench_tempo FILE...                16-bit WAV at 44.1 kHz (read a second at a time), float
//                                      WAV, or raw mono float32
//   bench_tempo --detector current|older FILE...
//                                      one detector only (for timing the process from outside)
//   bench_tempo --write-corpus DIR [N] the corpus as 16-bit WAV files and DIR/truth.txt
//                                      (file name, tempo played, tempo expected in 76..150)
//                                      for bench/tempo_compare.sh and reference tools
#include "bench/support/PeerCommand.h"
#include "bench/support/WavFiles.h"
#include "dsp/analysis/QVAudioDetection.h"
#include "tests/support/TempoCorpus.h"
#include "tests/support/TempoHarness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace {

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The detectors print their estimates to standard output; the table should stay readable.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    int const devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
      dup2(devNull, 1);
      close(devNull);
    }
  }
  ~QuietStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, 1);
      close(saved_);
    }
  }

 private:
  int saved_ = -1;
};

constexpr int kCurrent = 1;
constexpr int kOlder = 2;

struct Run {
  tempo_harness::Result result;
  double speed = 0.0;  // x real time
};

Run run(bool old, const std::vector<float>& samples, int channels) {
  std::unique_ptr<QVAudioDetection> detector(QVAudioDetection::create(true, old));
  detector->setMarkValues(55.0f, 65.0f);
  Run r;
  double const start = cpuSeconds();
  {
    QuietStdout quiet;
    r.result = tempo_harness::analyse(*detector, samples, -1, channels);
  }
  double const cpu = cpuSeconds() - start;
  double const seconds = static_cast<double>(samples.size()) / channels / drum_patterns::RATE;
  r.speed = cpu > 0 ? seconds / cpu : 0.0;
  return r;
}

double fOf(const tempo_harness::Result& r, const drum_patterns::Track& track) {
  return tempo_harness::fMeasure(tempo_harness::beatFrames(r), track.beatFrames, 0.07 * drum_patterns::RATE);
}

// Mean and worst offset of the beat marks in milliseconds, as "+1.2/4.5".
std::string offsetOf(const tempo_harness::Result& r, const drum_patterns::Track& track) {
  auto const o = tempo_harness::offsetsOf(tempo_harness::beatFrames(r), track.beatFrames);
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f/%.1f", o.mean * 1000.0 / drum_patterns::RATE,
                o.worst * 1000.0 / drum_patterns::RATE);
  return text;
}

int benchCorpus(const std::vector<tempo_corpus::Entry>& corpus) {
  std::printf("%-26s %8s | %9s %6s %11s %7s | %9s %6s %11s %7s\n", "track", "expected", "current", "F", "offset ms",
              "speed", "older", "F", "offset ms", "speed");
  double worstCurrent = 0.0, worstOlder = 0.0, speedCurrent = 1e9, speedOlder = 1e9;
  for (const auto& e : corpus) {
    auto const track = drum_patterns::generate(e.pattern);
    Run const current = run(false, track.samples, 1);
    Run const older = run(true, track.samples, 1);
    bool const played = e.steadyAtPlayedTempo();
    std::printf("%-26s %8.2f | %9.3f %6.3f %11s %6.0fx | %9.3f %6.3f %11s %6.0fx\n", e.name.c_str(), e.expectedBpm,
                current.result.bpm, played ? fOf(current.result, track) : 0.0,
                played ? offsetOf(current.result, track).c_str() : "-", current.speed, older.result.bpm,
                played ? fOf(older.result, track) : 0.0, played ? offsetOf(older.result, track).c_str() : "-",
                older.speed);
    worstCurrent = std::max(worstCurrent, std::max(0.0, std::fabs(current.result.bpm - e.expectedBpm) - e.spread));
    worstOlder = std::max(worstOlder, std::max(0.0, std::fabs(older.result.bpm - e.expectedBpm) - e.spread));
    speedCurrent = std::min(speedCurrent, current.speed);
    speedOlder = std::min(speedOlder, older.speed);
  }
  std::printf("worst tempo error: current %.3f BPM, older %.3f BPM; slowest: current %.0fx, older %.0fx real time\n",
              worstCurrent, worstOlder, speedCurrent, speedOlder);
  return 0;
}

int writeCorpus(const std::string& dir, double seconds) {
  std::string const truthPath = dir + "/truth.txt";
  FILE* truth = std::fopen((truthPath + ".tmp").c_str(), "w");
  if (!truth) {
    std::fprintf(stderr, "cannot write %s\n", truthPath.c_str());
    return 1;
  }
  for (const auto& e : tempo_corpus::full(seconds)) {
    std::string const name = e.name + ".wav";
    if (!bench_wav::writeWav16(dir + "/" + name, drum_patterns::generate(e.pattern).samples, drum_patterns::RATE)) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
      std::fclose(truth);
      return 1;
    }
    std::fprintf(truth, "%s %.3f %.3f\n", name.c_str(), e.pattern.bpm, e.expectedBpm);
  }
  bool const ok = std::fclose(truth) == 0 && std::rename((truthPath + ".tmp").c_str(), truthPath.c_str()) == 0;
  return ok ? 0 : 1;
}

// One detector over a 16-bit WAV read a second at a time, as the whole-file analysis feeds it.
Run runStreamed(bool old, const std::string& path) {
  Run r;
  bench_wav::Pcm16Stream stream;
  if (!stream.open(path)) return r;
  std::unique_ptr<QVAudioDetection> detector(QVAudioDetection::create(true, old));
  detector->setMarkValues(55.0f, 65.0f);
  double const start = cpuSeconds();
  constexpr int block = QVAudioDetection::MAX_BLOCK_FRAMES;
  long const blocks = (stream.frames() + block - 1) / block;
  size_t const count = static_cast<size_t>(blocks) * QVAudioDetection::HOPS_PER_SECOND;
  std::vector<float> onset(count, 0.0f), second(count, 0.0f), envelope(count, 0.0f), marks(count, 0.0f);
  std::vector<short> samples(static_cast<size_t>(block) * static_cast<size_t>(stream.channels()));
  {
    QuietStdout quiet;
    detector->resetAndStartProcessing(static_cast<int>(stream.frames()), 0);
    for (long b = 0; b < blocks; ++b) {
      int const n = stream.read(samples.data(), block);
      size_t const at = static_cast<size_t>(b) * QVAudioDetection::HOPS_PER_SECOND;
      detector->process(samples.data(), n, stream.channels(), &onset[at], &second[at], &envelope[at], 0);
    }
    detector->detectAudioFeatures(onset.data(), second.data(), envelope.data(), static_cast<int>(count), -1,
                                  marks.data());
  }
  double const cpu = cpuSeconds() - start;
  r.result.bpm = detector->getAverageBPM();
  r.speed = cpu > 0 ? static_cast<double>(stream.frames()) / drum_patterns::RATE / cpu : 0.0;
  return r;
}

int benchFiles(int count, char** paths, int detectors) {
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    bench_wav::Pcm16Stream probe;
    if (probe.open(paths[i]) && probe.rate() == drum_patterns::RATE) {
      std::printf("%s:", paths[i]);
      for (bool old : {false, true}) {
        if (!(detectors & (old ? kOlder : kCurrent))) continue;
        Run const r = runStreamed(old, paths[i]);
        std::printf(" %s %.3f BPM (%.0fx real time)", old ? "older" : "current", r.result.bpm, r.speed);
      }
      std::printf("\n");
      continue;
    }
    bench_wav::Audio audio;
    if (!bench_wav::readAudio(paths[i], audio)) {
      std::fprintf(stderr, "cannot read %s\n", paths[i]);
      ++failures;
      continue;
    }
    if (audio.rate != drum_patterns::RATE) {
      std::fprintf(stderr, "%s: %d Hz; the analysis takes 44100 Hz\n", paths[i], audio.rate);
      ++failures;
      continue;
    }
    std::printf("%s:", paths[i]);
    for (bool old : {false, true}) {
      if (!(detectors & (old ? kOlder : kCurrent))) continue;
      Run const r = run(old, audio.interleaved, audio.channels);
      std::printf(" %s %.3f BPM (%.0fx real time)", old ? "older" : "current", r.result.bpm, r.speed);
    }
    std::printf("\n");
  }
  return failures == 0 ? 0 : 1;
}

// The last number in a tool's output that precedes `unit` (or the last number at all when
// `unit` is empty), as text; "-" when there is none.
std::string lastTempo(const std::string& output, const std::string& unit) {
  std::istringstream words(output);
  std::string word, previous, found = "-";
  while (words >> word) {
    bool const number = !word.empty() && word.find_first_not_of("0123456789.") == std::string::npos;
    if (unit.empty() ? number : word == unit && !previous.empty() &&
                                     previous.find_first_not_of("0123456789.") == std::string::npos)
      found = unit.empty() ? word : previous;
    previous = word;
  }
  return found;
}

// The whole-track analysis (tempo, beats, loudness) of both detectors against `aubio tempo`
// (aubio-tools) and `bpm` (bpm-tools) on one generated stereo track, each run as its own
// process on the same file, the cheapest of three runs each. bpm-tools reads raw mono floats,
// written beforehand and not timed.
int comparePeers(double seconds) {
  namespace fs = std::filesystem;
  fs::path const dir = fs::temp_directory_path() / ("velmorant-bench-tempo-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  tempo_corpus::Entry const e = tempo_corpus::entry(128, seconds, 0, 0.05, 2, 128);
  std::vector<float> const mono = drum_patterns::generate(e.pattern).samples;
  std::vector<float> stereo;
  stereo.reserve(mono.size() * 2);
  for (float v : mono) stereo.insert(stereo.end(), {v, 0.9f * v});
  std::string const wav = (dir / "track.wav").string();
  std::string const raw = (dir / "track.f32").string();
  std::string const scratch = (dir / "output.txt").string();
  if (!bench_wav::writeWav16(wav, stereo, drum_patterns::RATE, 2) || !bench_wav::writeRawFloat(raw, mono)) {
    std::fprintf(stderr, "cannot write the track into %s\n", dir.string().c_str());
    fs::remove_all(dir);
    return 1;
  }
  std::string const self = bench_peer::selfPath();
  struct Tool {
    const char* name;
    std::vector<std::string> argv;
    std::string input;
    std::string unit;
  } const tools[] = {
      {"ours, current detector", {self, "--detector", "current", wav}, "", "BPM"},
      {"ours, older detector", {self, "--detector", "older", wav}, "", "BPM"},
      {"aubio tempo", {"aubio", "tempo", wav}, "", "bpm"},
      {"bpm (bpm-tools)", {"bpm", "-m", "76", "-x", "150", "-f", "%0.3f"}, raw, ""},
  };
  std::printf("\n%s, %.0f s stereo, one process per run, CPU seconds (cheapest of 3):\n", e.name.c_str(), seconds);
  double cpu[4] = {-1, -1, -1, -1};
  for (int t = 0; t < 4; ++t) {
    bench_peer::Run const r = bench_peer::bestOf(3, tools[t].argv, tools[t].input, scratch);
    cpu[t] = r.cpuSeconds;
    if (r.cpuSeconds < 0.0)
      std::printf("  %-24s not available\n", tools[t].name);
    else
      std::printf("  %-24s %9s BPM  %6.3f s\n", tools[t].name, lastTempo(r.output, tools[t].unit).c_str(), r.cpuSeconds);
  }
  for (int ours = 0; ours < 2; ++ours) {
    if (cpu[ours] < 0.0) continue;
    std::printf("  %s:", tools[ours].name);
    if (cpu[2] > 0.0) std::printf("  / aubio = %.2f (target at most 1)", cpu[ours] / cpu[2]);
    if (cpu[3] > 0.0) std::printf("  / bpm = %.2f (the aim: 1)", cpu[ours] / cpu[3]);
    std::printf("\n");
  }
  fs::remove_all(dir);
  return cpu[0] < 0.0 || cpu[1] < 0.0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--write-corpus") == 0)
    return writeCorpus(argv[2], argc >= 4 ? std::atof(argv[3]) : 300.0);
  if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0) return benchCorpus(tempo_corpus::full(std::atof(argv[2])));
  if (argc == 2 && std::strcmp(argv[1], "--quick") == 0) return benchCorpus(tempo_corpus::quick());
  if (argc >= 4 && std::strcmp(argv[1], "--detector") == 0)
    return benchFiles(argc - 3, argv + 3, std::strcmp(argv[2], "older") == 0 ? kOlder : kCurrent);
  if (argc >= 2 && std::strcmp(argv[1], "--peers") == 0) return comparePeers(argc >= 3 ? std::atof(argv[2]) : 300.0);
  if (argc > 1) return benchFiles(argc - 1, argv + 1, kCurrent | kOlder);
  int const corpus = benchCorpus(tempo_corpus::full(300.0));
  return comparePeers(300.0) | corpus;
}
