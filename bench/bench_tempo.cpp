// Speed and accuracy of the whole-track analysis (onset curve, envelope, attack envelope,
// loudness, tempo and beats) of both tempo detectors, and its cost beside aubio's and
// bpm-tools' tempo commands on the same audio in the same run; the beat marks on generated music
// whose grid is known (chords, pads, drums with breakdowns) beside aubio's beats. Files go
// through the application's own decoder, as the whole-file analysis reads them; the decode is
// timed apart. All times are CPU seconds (CLOCK_PROCESS_CPUTIME_ID for ours, the kernel's
// account of the child for a peer), the cheapest of three runs: the machine's other load only
// adds to a run. The arguments are in kUsage (`bench_tempo --help`).
#include "bench/support/AnalysisRun.h"
#include "bench/support/DecodedAudio.h"
#include "bench/support/PeerCommand.h"
#include "bench/support/Usage.h"
#include "bench/support/WavFiles.h"
#include "tests/support/BeatCorpus.h"
#include "tests/support/GeneratedDrumMp3.h"
#include "tests/support/TempoCorpus.h"
#include "tests/support/TempoHarness.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 3;

// Generated mono audio as the decoder would give it: 16-bit, both channels alike.
bench_decode::Decoded asDecoded(const std::vector<float>& mono) {
  bench_decode::Decoded d;
  d.frames = static_cast<int>(mono.size());
  d.interleaved.resize(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) d.interleaved[2 * i] = d.interleaved[2 * i + 1] = drum_mp3::pcm16(mono[i]);
  d.ok = !mono.empty();
  return d;
}

double fOf(const bench_analysis::Result& r, const drum_patterns::Track& track) {
  std::vector<double> beats;
  for (int h : r.beats) beats.push_back(h * 100.0);
  return tempo_harness::fMeasure(beats, track.beatFrames, 0.07 * drum_patterns::RATE);
}

// Mean absolute and worst offset of the beat marks in milliseconds, as "0.6/1.2".
std::string offsetOf(const bench_analysis::Result& r, const drum_patterns::Track& track) {
  double mean = 0.0, worst = 0.0;
  for (int h : r.beats) {
    double best = 1e18;
    for (double t : track.beatFrames) best = std::min(best, std::fabs(h * 100.0 - t));
    mean += best / static_cast<double>(r.beats.size());
    worst = std::max(worst, best);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f/%.1f", mean * 1000.0 / drum_patterns::RATE, worst * 1000.0 / drum_patterns::RATE);
  return text;
}

int benchCorpus(const std::vector<tempo_corpus::Entry>& corpus) {
  std::printf("%-26s %8s | %9s %6s %9s %7s | %9s %6s %9s %7s\n", "track", "expected", "current", "F", "offset ms",
              "speed", "older", "F", "offset ms", "speed");
  double worstCurrent = 0.0, worstOlder = 0.0, slowestCurrent = 1e9, slowestOlder = 1e9;
  for (const auto& e : corpus) {
    auto const track = drum_patterns::generate(e.pattern);
    bench_decode::Decoded const audio = asDecoded(track.samples);
    auto const current = bench_analysis::analyse(audio, false);
    auto const older = bench_analysis::analyse(audio, true);
    bool const played = e.steadyAtPlayedTempo();
    double const speedCurrent = audio.seconds() / current.cpu(), speedOlder = audio.seconds() / older.cpu();
    std::printf("%-26s %8.2f | %9.3f %6.3f %9s %6.0fx | %9.3f %6.3f %9s %6.0fx\n", e.name.c_str(), e.expectedBpm,
                current.bpm, played ? fOf(current, track) : 0.0, played ? offsetOf(current, track).c_str() : "-",
                speedCurrent, older.bpm, played ? fOf(older, track) : 0.0,
                played ? offsetOf(older, track).c_str() : "-", speedOlder);
    worstCurrent = std::max(worstCurrent, std::max(0.0, std::fabs(current.bpm - e.expectedBpm) - e.spread));
    worstOlder = std::max(worstOlder, std::max(0.0, std::fabs(older.bpm - e.expectedBpm) - e.spread));
    slowestCurrent = std::min(slowestCurrent, speedCurrent);
    slowestOlder = std::min(slowestOlder, speedOlder);
  }
  std::printf("worst tempo error: current %.3f BPM, older %.3f BPM; slowest: current %.0fx, older %.0fx real time\n",
              worstCurrent, worstOlder, slowestCurrent, slowestOlder);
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

// The last number in a tool's output that precedes `unit` (or the last number at all when
// `unit` is empty), as text; "-" when there is none.
std::string lastTempo(const std::string& output, const std::string& unit) {
  std::istringstream words(output);
  std::string word, previous, found = "-";
  auto isNumber = [](const std::string& w) { return !w.empty() && w.find_first_not_of("0123456789.") == std::string::npos; };
  while (words >> word) {
    if (unit.empty() ? isNumber(word) : word == unit && isNumber(previous)) found = unit.empty() ? word : previous;
    previous = word;
  }
  return found;
}

// bpm-tools' marginal CPU on raw mono floats: its cost on the file less its cost on an empty
// input (its start-up), the cheapest of kRuns each; -1 when it is missing.
double bpmMarginalCpu(const std::string& raw, const std::string& scratch) {
  std::vector<std::string> const argv = {"bpm", "-m", "76", "-x", "150", "-f", "%0.3f"};
  bench_peer::Run const run = bench_peer::bestOf(kRuns, argv, raw, scratch);
  bench_peer::Run const idle = bench_peer::bestOf(kRuns, argv, "/dev/null", scratch);
  if (run.cpuSeconds < 0.0 || idle.cpuSeconds < 0.0) return -1.0;
  return std::max(0.0, run.cpuSeconds - idle.cpuSeconds);
}

// Our analysis of decoded audio beside `bpm` (bpm-tools, reading raw mono floats) and
// `aubio tempo` (aubio-tools, reading a 16-bit WAV), both given the same decoded audio, written
// out beforehand and not timed.
int comparePeers(const bench_decode::Decoded& audio, const std::string& label) {
  fs::path const dir = fs::temp_directory_path() / ("velmorant-bench-tempo-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string const wav = (dir / "track.wav").string();
  std::string const raw = (dir / "track.f32").string();
  std::string const scratch = (dir / "output.txt").string();
  if (!bench_wav::writeWav16(wav, audio.stereoFloats(), 44100, 2) || !bench_wav::writeRawFloat(raw, audio.monoFloats())) {
    std::fprintf(stderr, "cannot write the audio into %s\n", dir.string().c_str());
    fs::remove_all(dir);
    return 1;
  }
  auto const current = bench_analysis::cheapestOf(kRuns, audio, false);
  auto const older = bench_analysis::cheapestOf(kRuns, audio, true);
  auto const withKey = bench_analysis::cheapestOf(kRuns, audio, false, true);
  bench_peer::Run const bpm = bench_peer::bestOf(kRuns, {"bpm", "-m", "76", "-x", "150", "-f", "%0.3f"}, raw, scratch);
  double const bpmMarginal = bpmMarginalCpu(raw, scratch);
  bench_peer::Run const aubio = bench_peer::bestOf(kRuns, {"aubio", "tempo", wav}, "", scratch);
  fs::remove_all(dir);

  std::printf("\n%s, %.0f s: CPU seconds, the cheapest of %d runs\n", label.c_str(), audio.seconds(), kRuns);
  std::printf("  %-36s %9s %8s\n", "", "tempo", "CPU s");
  std::printf("  %-36s %9s %8.3f\n", "decoding (the application's decoder)", "", audio.cpuSeconds);
  auto ours = [](const char* name, const bench_analysis::Result& r) {
    std::printf("  %-36s %9.3f %8.3f   (blocks %.3f, finish %.3f)\n", name, r.bpm, r.cpu(), r.blocksCpu, r.finishCpu);
  };
  ours("ours, current detector (analysis)", current);
  ours("ours, older detector (analysis)", older);
  ours("ours, current detector and key", withKey);
  auto peer = [](const char* name, const bench_peer::Run& r, const std::string& tempo) {
    if (r.cpuSeconds < 0.0) std::printf("  %-36s not available\n", name);
    else std::printf("  %-36s %9s %8.3f\n", name, tempo.c_str(), r.cpuSeconds);
  };
  peer("bpm (bpm-tools), whole process", bpm, lastTempo(bpm.output, ""));
  if (bpmMarginal > 0.0) std::printf("  %-36s %9s %8.3f\n", "bpm, less its start-up (marginal)", "", bpmMarginal);
  peer("aubio tempo, whole process", aubio, lastTempo(aubio.output, "bpm"));
  for (auto [name, r] : {std::pair{"current detector's", &current}, std::pair{"older detector's", &older},
                         std::pair{"current detector's and key", &withKey}}) {
    std::printf("  %s analysis:", name);
    if (bpmMarginal > 0.0)
      std::printf("  / bpm's marginal = %.2f (target at most 1; with the decode %.2f)", r->cpu() / bpmMarginal,
                  (r->cpu() + audio.cpuSeconds) / bpmMarginal);
    if (aubio.cpuSeconds > 0.0) std::printf("  / aubio = %.2f", r->cpu() / aubio.cpuSeconds);
    std::printf("\n");
  }
  return 0;
}

// A generated 128 BPM groove with a chord under it, through the recorder's MP3 writer and back
// through the application's decoder.
tempo_corpus::Entry generatedGroove(double seconds) { return tempo_corpus::entry(128, seconds, 0, 0.05, 2, 128); }

bool writeGrooveMp3(const std::string& path, double seconds) {
  return drum_mp3::writeMp3(path, drum_mp3::drumsWithChord(generatedGroove(seconds).pattern));
}

int comparePeersOnGenerated(double seconds) {
  fs::path const dir = fs::temp_directory_path() / ("velmorant-bench-tempo-mp3-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  tempo_corpus::Entry const e = generatedGroove(seconds);
  std::string const mp3 = (dir / "track.mp3").string();
  bool const written = writeGrooveMp3(mp3, seconds);
  bench_decode::Decoded const audio = written ? bench_decode::decodeFile(mp3) : bench_decode::Decoded();
  fs::remove_all(dir);
  if (!audio.ok) {
    std::fprintf(stderr, "cannot write and decode a generated MP3 (is the LAME library installed?)\n");
    return 1;
  }
  return comparePeers(audio, e.name + " as MP3");
}

// A steady 440 Hz sine under white noise as a stereo MP3: no attack anywhere, so every beat the
// tracker finds is left to the soft-attack placement.
bool writeBeatlessMp3(const std::string& path, double seconds) {
  std::vector<float> mono(static_cast<size_t>(seconds * drum_patterns::RATE));
  drum_patterns::Noise noise(7);
  for (size_t i = 0; i < mono.size(); ++i)
    mono[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / drum_patterns::RATE) +
                                 0.1 * noise.next());
  return drum_mp3::writeMp3(path, mono);
}

int comparePeersOnBeatless(double seconds) {
  fs::path const dir = fs::temp_directory_path() / ("velmorant-bench-tempo-beatless-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string const mp3 = (dir / "track.mp3").string();
  bool const written = writeBeatlessMp3(mp3, seconds);
  bench_decode::Decoded const audio = written ? bench_decode::decodeFile(mp3) : bench_decode::Decoded();
  fs::remove_all(dir);
  if (!audio.ok) {
    std::fprintf(stderr, "cannot write and decode a generated MP3 (is the LAME library installed?)\n");
    return 1;
  }
  return comparePeers(audio, "sine and noise as MP3");
}

int benchFiles(int count, char** paths, bool peers, int only) {
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    bench_decode::Decoded const audio = bench_decode::decodeFile(paths[i]);
    if (!audio.ok) {
      std::fprintf(stderr, "cannot decode %s\n", paths[i]);
      ++failures;
      continue;
    }
    if (!peers) {
      std::printf("%s:", paths[i]);
      for (bool older : {false, true}) {
        if (only >= 0 && older != (only == 1)) continue;
        auto const r = bench_analysis::analyse(audio, older);
        std::printf(" %s %.3f BPM (%.0fx real time)", older ? "older" : "current", r.bpm, audio.seconds() / r.cpu());
      }
      std::printf("\n");
      continue;
    }
    failures += comparePeers(audio, paths[i]);
  }
  return failures == 0 ? 0 : 1;
}

// The analysis alone, `runs` times over one decoded file, and its cheapest run.
int analyseOnly(const std::string& kind, int runs, const char* path) {
  bench_decode::Decoded const audio = bench_decode::decodeFile(path);
  if (!audio.ok || runs < 1 || (kind != "current" && kind != "older" && kind != "key")) {
    std::fprintf(stderr, "cannot decode %s, or no such detector or run count\n", path);
    return 1;
  }
  auto const r = bench_analysis::cheapestOf(runs, audio, kind == "older", kind == "key");
  // The beats' count and the sum of their hops: a change that should move none shows here.
  long hops = 0;
  for (int h : r.beats) hops += h;
  std::printf("%s: %s %.3f BPM, %zu beats (hops sum to %ld), CPU %.3f s (blocks %.3f, finish %.3f), cheapest of %d\n",
              path, kind.c_str(), r.bpm, r.beats.size(), hops, r.cpu(), r.blocksCpu, r.finishCpu, runs);
  return 0;
}

// How marks sit on a known grid: the F-measure (70 ms) and, over the marks within 70 ms of a
// beat, the mean signed offset (positive: late), the mean absolute and the worst, in ms.
struct GridScore {
  double f = 0.0, meanMs = 0.0, meanAbsMs = 0.0, worstMs = 0.0;
};

GridScore scoreOnGrid(const std::vector<double>& marks, const std::vector<double>& truth) {
  GridScore s;
  double const tolerance = 0.07 * drum_patterns::RATE;
  s.f = tempo_harness::fMeasure(marks, truth, tolerance);
  int matched = 0;
  for (double m : marks) {
    auto it = std::lower_bound(truth.begin(), truth.end(), m);
    double offset = 1e18;
    if (it != truth.end()) offset = m - *it;
    if (it != truth.begin() && std::fabs(m - *(it - 1)) < std::fabs(offset)) offset = m - *(it - 1);
    if (std::fabs(offset) > tolerance) continue;
    double const ms = offset * 1000.0 / drum_patterns::RATE;
    s.meanMs += ms;
    s.meanAbsMs += std::fabs(ms);
    s.worstMs = std::max(s.worstMs, std::fabs(ms));
    ++matched;
  }
  if (matched > 0) s.meanMs /= matched, s.meanAbsMs /= matched;
  return s;
}

// `aubio beat` on a WAV file: the beats it prints, as frames; empty when it is missing.
std::vector<double> aubioBeats(const std::string& wav, const std::string& scratch, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {"aubio", "beat", "-T", "samples"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(wav);
  bench_peer::Run const run = bench_peer::runOnce(argv, "", scratch);
  std::vector<double> beats;
  if (run.cpuSeconds < 0.0) return beats;
  std::istringstream lines(run.output);
  for (double frame; lines >> frame;) beats.push_back(frame);
  return beats;
}

// Generated music whose beats are known, without drums (chord stabs with attacks of every
// shape and length, pads) and with drums that stop for breakdowns: both detectors' marks and
// aubio's beats against the true grid, and both detectors' analysis CPU beside bpm-tools'
// marginal CPU on the same audio, in the same run.
int benchGrid(double seconds, const std::string& only) {
  using beat_corpus::AttackShape;
  std::vector<beat_corpus::Track> tracks;
  uint32_t seed = 30;
  bool slower = true;
  for (AttackShape shape : {AttackShape::Linear, AttackShape::SCurve, AttackShape::Exponential})
    for (double attackMs : {3.0, 8.0, 15.0, 40.0}) {
      tracks.push_back(beat_corpus::softChords(slower ? 100 : 128, seconds, attackMs, ++seed, shape));
      slower = !slower;
    }
  tracks.push_back(beat_corpus::pads(90, seconds, 80, ++seed));
  tracks.push_back(beat_corpus::pads(116, seconds, 120, ++seed));
  tracks.push_back(beat_corpus::kicklessBreakdowns(125, std::max(seconds, 120.0), ++seed));
  fs::path const dir = fs::temp_directory_path() / ("velmorant-bench-grid-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string const wav = (dir / "track.wav").string();
  std::string const raw = (dir / "track.f32").string();
  std::string const scratch = (dir / "output.txt").string();
  std::printf("marks against the true grid: F (70 ms) and, of the marks within 70 ms, the mean signed offset\n"
              "(+ late), the mean absolute and the worst offset in ms; CPU seconds of the analysis (ours) and\n"
              "bpm-tools' marginal CPU (its cost on the track less its start-up), the cheapest of %d runs\n\n",
              kRuns);
  std::printf("%-30s | %-26s | %-26s | %-26s | %6s %6s %6s %5s\n", "track", "current", "older", "aubio beat", "cur s",
              "old s", "bpm s", "c/bpm");
  auto cell = [](const GridScore& g) {
    char text[64];
    std::snprintf(text, sizeof text, "%5.3f %+6.2f %5.2f %6.2f", g.f, g.meanMs, g.meanAbsMs, g.worstMs);
    return std::string(text);
  };
  double worstRatio = 0.0;
  for (const auto& t : tracks) {
    if (t.name.find(only) == std::string::npos) continue;
    bench_decode::Decoded const audio = asDecoded(t.samples);
    GridScore ours[2];
    double cpu[2];
    for (bool older : {false, true}) {
      auto const r = bench_analysis::cheapestOf(kRuns, audio, older);
      std::vector<double> marks;
      for (int h : r.beats) marks.push_back(h * 100.0);
      ours[older ? 1 : 0] = scoreOnGrid(marks, t.beatFrames);
      cpu[older ? 1 : 0] = r.cpu();
    }
    std::string peer = "not available";
    if (bench_wav::writeWav16(wav, t.samples, drum_patterns::RATE)) {
      std::vector<double> const beats = aubioBeats(wav, scratch, {});
      if (!beats.empty()) peer = cell(scoreOnGrid(beats, t.beatFrames));
    }
    double const bpm = bench_wav::writeRawFloat(raw, t.samples) ? bpmMarginalCpu(raw, scratch) : -1.0;
    std::printf("%-30s | %s | %s | %-26s | %6.3f %6.3f ", t.name.c_str(), cell(ours[0]).c_str(), cell(ours[1]).c_str(),
                peer.c_str(), cpu[0], cpu[1]);
    if (bpm > 0.0) {
      std::printf("%6.3f %5.2f\n", bpm, cpu[0] / bpm);
      worstRatio = std::max(worstRatio, cpu[0] / bpm);
    } else {
      std::printf("%6s\n", "-");
    }
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  if (worstRatio > 0.0)
    std::printf("\nthe current detector's analysis over bpm-tools' marginal CPU: at most %.2f (target at most 1)\n",
                worstRatio);
  return 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_tempo [option] [FILE...]\n"
    "Both tempo detectors' whole-track analysis: tempo, beat marks and CPU, beside aubio and\n"
    "bpm-tools on the same audio in the same run.\n"
    "  (nothing)                     the generated corpus as 5-minute tracks, the marks on the\n"
    "                                known grid (--grid), then the comparison on a generated\n"
    "                                5-minute MP3\n"
    "  --seconds N                   the same corpus at N seconds a track\n"
    "  --quick                       the tests' corpus\n"
    "  --peers [N]                   only the comparison, on a generated N-second MP3\n"
    "  --beatless [N]                the comparison on a generated N-second MP3 without beats (a\n"
    "                                sine under noise): the soft-attack path's cost\n"
    "  --grid [N [NAME]]             marks against the known grid of generated N-second chord,\n"
    "                                pad and breakdown tracks (default 300; NAME: only the tracks\n"
    "                                whose name holds it), beside aubio's beats, and the analysis\n"
    "                                CPU beside bpm-tools' marginal CPU\n"
    "  FILE...                       any file the application plays: tempo, decode and analysis\n"
    "                                cost, and the comparison, per file\n"
    "  --detector current|older FILE...\n"
    "                                one detector's tempo only (for tempo_compare.sh)\n"
    "  --analyse-only current|older|key RUNS FILE\n"
    "                                only the analysis, RUNS times (for a profiler: no peer, no\n"
    "                                file written)\n"
    "  --write-corpus DIR [N]        the corpus as 16-bit WAV files and DIR/truth.txt (file name,\n"
    "                                tempo played, tempo expected in 76..150)\n"
    "  --write-drums FILE [N]        the comparison's 128 BPM groove MP3 only\n"
    "  --write-beatless FILE [N]     the beatless MP3 only\n"
    "  -h, --help                    this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  if (argc >= 3 && std::strcmp(argv[1], "--write-corpus") == 0)
    return writeCorpus(argv[2], argc >= 4 ? std::atof(argv[3]) : 300.0);
  if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0) return benchCorpus(tempo_corpus::full(std::atof(argv[2])));
  if (argc == 2 && std::strcmp(argv[1], "--quick") == 0) return benchCorpus(tempo_corpus::quick());
  if (argc >= 4 && std::strcmp(argv[1], "--detector") == 0)
    return benchFiles(argc - 3, argv + 3, false, std::strcmp(argv[2], "older") == 0 ? 1 : 0);
  if (argc >= 2 && std::strcmp(argv[1], "--peers") == 0)
    return comparePeersOnGenerated(argc >= 3 ? std::atof(argv[2]) : 300.0);
  if (argc >= 2 && std::strcmp(argv[1], "--beatless") == 0)
    return comparePeersOnBeatless(argc >= 3 ? std::atof(argv[2]) : 300.0);
  if (argc >= 3 && std::strcmp(argv[1], "--write-beatless") == 0)
    return writeBeatlessMp3(argv[2], argc >= 4 ? std::atof(argv[3]) : 300.0) ? 0 : 1;
  if (argc >= 3 && std::strcmp(argv[1], "--write-drums") == 0)
    return writeGrooveMp3(argv[2], argc >= 4 ? std::atof(argv[3]) : 300.0) ? 0 : 1;
  if (argc >= 2 && std::strcmp(argv[1], "--grid") == 0) return benchGrid(argc >= 3 ? std::atof(argv[2]) : 300.0, argc >= 4 ? argv[3] : "");
  if (argc == 5 && std::strcmp(argv[1], "--analyse-only") == 0) return analyseOnly(argv[2], std::atoi(argv[3]), argv[4]);
  bench_usage::refuseOptions(argc, argv, 1, kUsage);
  if (argc > 1) return benchFiles(argc - 1, argv + 1, true, -1);
  int const corpus = benchCorpus(tempo_corpus::full(300.0));
  std::printf("\n");
  int const grid = benchGrid(300.0, "");
  return comparePeersOnGenerated(300.0) | corpus | grid;
}
