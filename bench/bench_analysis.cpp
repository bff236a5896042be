// CPU cost of the loudness analysis and the key detection, in CPU seconds per minute of audio,
// and the loudness pass beside ffmpeg's replaygain filter on the same file. Files go through the
// application's own decoder (any format it plays), whose cost is shown apart. The arguments are
// in kUsage (`bench_analysis --help`).
#include "bench/support/DecodedAudio.h"
#include "bench/support/PeerCommand.h"
#include "bench/support/Usage.h"
#include "bench/support/WavFiles.h"
#include "dsp/analysis/KeyDetector.h"
#include "dsp/analysis/PerceptualGain.h"
#include "tests/support/LoudnessSignals.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Both the loudness pass and the key detection are fed in blocks of this many frames. The last
// block is whatever remains: 10000 frames go in as 4096, 4096 and 1808.
constexpr int BLOCK_FRAMES = 4096;

// The defaults matter: main fills only the samples for its generated mono mix, and asAudio sets
// the channel count but leaves the rate at 44100.
struct Audio {
  int rate = 44100;
  int channels = 1;
  std::vector<float> interleaved;  // 16-bit range
};

// Low byte first, as WAV requires, whatever the byte order of the host: 0x1234 is written as 34
// 12. put32 builds on this by writing its low half first.
void put16(std::ofstream& out, uint16_t v) { out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8)); }
void put32(std::ofstream& out, uint32_t v) { put16(out, v & 0xFFFF); put16(out, static_cast<uint16_t>(v >> 16)); }

// Writes to a temporary name and renames at the end, so a half-written file never appears under
// the final path. The samples must already lie in the 16-bit range, because they are cast and not
// clamped.
bool writeDualMonoWav(const std::string& path, const std::vector<float>& mono) {
  std::ofstream out(path + ".tmp", std::ios::binary);
  // Each mono sample becomes two 16-bit samples, so 4 bytes: 44100 samples give 176400 data bytes,
  // and the RIFF size field, which also covers 36 bytes of header, gives 176436.
  uint32_t dataBytes = static_cast<uint32_t>(mono.size() * 4);
  out.write("RIFF", 4);
  put32(out, 36 + dataBytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);
  put16(out, 2);
  put32(out, loudness_signals::RATE);
  put32(out, loudness_signals::RATE * 4);
  put16(out, 4);
  put16(out, 16);
  out.write("data", 4);
  put32(out, dataBytes);
  for (float v : mono) {
    // The fraction is dropped, and the step through int16_t keeps the two's complement bits of
    // negative values: -2 becomes 0xFFFE, stored as FE FF.
    uint16_t s = static_cast<uint16_t>(static_cast<int16_t>(v));
    put16(out, s);
    put16(out, s);
  }
  out.close();
  // Checked after close, so that a failure while flushing the last buffered bytes also counts and
  // prevents the rename.
  return out.good() && std::rename((path + ".tmp").c_str(), path.c_str()) == 0;
}

// Processor time of this process, not wall time. Only the difference between two readings is
// meaningful, and the time of child processes such as ffmpeg is not in it.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Both costs are CPU seconds per minute of audio, not totals, so stretches of different length can
// be compared.
struct Result {
  float gainDb;
  std::string key;
  double loudnessCpu;
  double keyCpu;
};

// Splits the channels before the first clock reading, so that work is in neither figure. The
// loudness stage gets both channels, while the key detector is given the left one alone.
Result analyse(const Audio& a) {
  size_t frames = a.interleaved.size() / a.channels;
  std::vector<float> left(frames), right(frames);
  for (size_t i = 0; i < frames; ++i) {
    left[i] = a.interleaved[i * a.channels];
    // Mono input repeats its single channel here, which keeps this index in range; AnalyzeSamples
    // is then told to expect one channel.
    right[i] = a.interleaved[i * a.channels + (a.channels > 1 ? 1 : 0)];
  }
  Result r;
  double t0 = cpuSeconds();
  PerceptualGain gain;
  if (gain.InitGainAnalysis(a.rate) == 0) std::fprintf(stderr, "unsupported rate %d\n", a.rate);
  for (size_t i = 0; i < frames; i += BLOCK_FRAMES) {
    unsigned long n = static_cast<unsigned long>(std::min<size_t>(BLOCK_FRAMES, frames - i));
    gain.AnalyzeSamples(&left[i], &right[i], n, a.channels > 1 ? 2 : 1);
  }
  // Taken before the second clock reading, so computing the final gain is part of the loudness
  // cost.
  r.gainDb = gain.GetTitleGain();
  double t1 = cpuSeconds();
  KeyDetector detector;
  detector.startProcessing(0, a.rate);  // the whole stretch counts
  for (size_t i = 0; i < frames; i += BLOCK_FRAMES)
    detector.processFloat(&left[i], static_cast<int>(std::min<size_t>(BLOCK_FRAMES, frames - i)), 1);
  detector.finishProcessingAndGetKey(r.key, true);
  double t2 = cpuSeconds();
  // At 44100 Hz, 2646000 frames make exactly one minute. Empty audio gives zero minutes, and the
  // checks below then report a cost of 0 instead of dividing by zero.
  double minutes = static_cast<double>(frames) / a.rate / 60.0;
  r.loudnessCpu = minutes > 0 ? (t1 - t0) / minutes : 0;
  r.keyCpu = minutes > 0 ? (t2 - t1) / minutes : 0;
  return r;
}

void report(const std::string& name, const Result& r) {
  std::printf("%-28s gain %+7.2f dB  key %-34s loudness %.4f  key detection %.4f CPU s/min\n",
              name.c_str(), r.gainDb, r.key.c_str(), r.loudnessCpu, r.keyCpu);
}

// The loudness pass alone over decoded stereo audio, 4096 frames at a time: CPU seconds (the
// cheapest of three passes, one measurer serving them all as an analyser serves track after
// track) and the gain.
std::pair<double, float> loudnessPass(const bench_decode::Decoded& audio) {
  // Negative means that no pass has finished yet, so the first pass always sets it.
  double best = -1.0;
  float gain = 0.0f;
  PerceptualGain measure;
  std::vector<float> left(BLOCK_FRAMES), right(BLOCK_FRAMES);
  for (int pass = 0; pass < 3; ++pass) {
    double const start = cpuSeconds();
    measure.InitGainAnalysis(44100);
    for (int at = 0; at < audio.frames; at += BLOCK_FRAMES) {
      int const n = std::min(BLOCK_FRAMES, audio.frames - at);
      for (int i = 0; i < n; ++i) {
        // The split happens inside the timed stretch, unlike in analyse, so this figure includes
        // it. Doubling is done in size_t, because twice a large frame index could overflow an int.
        left[static_cast<size_t>(i)] = audio.interleaved[2 * static_cast<size_t>(at + i)];
        right[static_cast<size_t>(i)] = audio.interleaved[2 * static_cast<size_t>(at + i) + 1];
      }
      measure.AnalyzeSamples(left.data(), right.data(), static_cast<unsigned long>(n), 2);
    }
    gain = measure.GetTitleGain();
    double const cpu = cpuSeconds() - start;
    if (best < 0.0 || cpu < best) best = cpu;
  }
  return {best, gain};
}

// Our loudness pass over a file decoded by the application's decoder against ffmpeg's
// replaygain filter on the same file. The filter's own cost is the command's minus the same
// command with a filter that does nothing (decoding, start-up), each the cheapest of three runs.
int compareLoudnessWithFfmpeg(const std::string& label, const std::string& file, const bench_decode::Decoded& audio) {
  namespace fs = std::filesystem;
  // The process id in the name keeps runs at the same time from sharing, or removing, each other's
  // scratch directory.
  fs::path const dir = fs::temp_directory_path() / ("velmorant-bench-analysis-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string const scratch = (dir / "output.txt").string();
  auto const [ours, ourGain] = loudnessPass(audio);
  std::string const& wav = file;
  // Both ffmpeg runs differ in nothing but the filter, which is what makes their difference the
  // filter's own cost. The null output discards the audio, so no encoding or file writing is
  // measured.
  auto ffmpeg = [&](const char* filter) {
    return bench_peer::bestOf(3, {"ffmpeg", "-nostdin", "-hide_banner", "-i", wav, "-af", filter, "-f", "null", "-"},
                              "", scratch);
  };
  bench_peer::Run const withFilter = ffmpeg("replaygain");
  bench_peer::Run const decodeOnly = ffmpeg("anull");
  std::printf("\nloudness of %s, %.0f s, CPU seconds:\n", label.c_str(), audio.seconds());
  std::printf("  the application's decoder         %6.3f s\n", audio.cpuSeconds);
  std::printf("  ours (the loudness pass)          %6.3f s   gain %+.2f dB\n", ours, ourGain);
  // A negative time marks a run that gave no measurement. Our own figures have been printed by
  // then, and the missing comparison does not make the result a failure.
  if (withFilter.cpuSeconds < 0.0 || decodeOnly.cpuSeconds < 0.0) {
    std::printf("  ffmpeg not available: no comparison\n");
  } else {
    double const filter = withFilter.cpuSeconds - decodeOnly.cpuSeconds;
    // The last match is used, and 13 is the length of the searched text. From "track_gain = -3.20
    // dB" the cut up to the next space yields "-3.20"; without a space, substr stops at the end of
    // the output.
    size_t const at = withFilter.output.rfind("track_gain = ");
    std::string const theirGain =
        at == std::string::npos ? "?" : withFilter.output.substr(at + 13, withFilter.output.find(' ', at + 13) - at - 13);
    std::printf("  ffmpeg -af replaygain             %6.3f s   gain %s dB\n", withFilter.cpuSeconds, theirGain.c_str());
    std::printf("  ffmpeg -af anull (decode, start)  %6.3f s\n", decodeOnly.cpuSeconds);
    std::printf("  ffmpeg's replaygain filter alone  %6.3f s\n", filter);
    // On short audio the two timings can be so close that noise makes the difference zero or
    // negative, and a ratio would then mean nothing.
    if (filter > 0.0) std::printf("  ours / ffmpeg's filter = %.2f (target at most 1)\n", ours / filter);
  }
  fs::remove_all(dir);
  return ours < 0.0 ? 1 : 0;
}

// Decoded audio as the analysers' loudness and key stages take it: the 16-bit range.
Audio asAudio(const bench_decode::Decoded& d) {
  // The rate stays at the default of 44100, the same rate loudnessPass assumes, so the decoded
  // audio has to be 44100 Hz stereo for the figures to hold.
  Audio a;
  a.channels = 2;
  a.interleaved.assign(d.interleaved.begin(), d.interleaved.end());
  return a;
}

// A generated stereo mix (the channels at different levels), written as WAV and decoded back.
int generatedMix(double seconds) {
  namespace fs = std::filesystem;
  fs::path const dir = fs::temp_directory_path() / ("velmorant-bench-mix-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto const left = loudness_signals::quantised(loudness_signals::musicMix(-10.0, seconds, 7));
  auto const right = loudness_signals::quantised(loudness_signals::musicMix(-12.0, seconds, 8));
  std::vector<float> stereo;
  stereo.reserve(left.size() * 2);
  // Scales 16-bit values to the range of -1 to 1 for the writer: 16384 becomes 0.5. The right
  // channel is indexed by the left one's length, so both mixes must be made with the same
  // duration.
  for (size_t i = 0; i < left.size(); ++i) stereo.insert(stereo.end(), {left[i] / 32768.0f, right[i] / 32768.0f});
  std::string const wav = (dir / "mix.wav").string();
  // Starts as failure, so a WAV that cannot be written or decoded gives exit status 1. The
  // directory is removed in either case.
  int result = 1;
  if (bench_wav::writeWav16(wav, stereo, loudness_signals::RATE, 2)) {
    bench_decode::Decoded const audio = bench_decode::decodeFile(wav);
    if (audio.ok) result = compareLoudnessWithFfmpeg("a generated stereo mix", wav, audio);
  }
  fs::remove_all(dir);
  return result;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_analysis [FILE...]\n"
    "       bench_analysis --write-loudness-signals DIR\n"
    "The loudness analysis and the key detection: CPU seconds per minute of audio, and the loudness\n"
    "pass beside ffmpeg's replaygain filter on the same audio.\n"
    "  (nothing)                      a minute of generated music-like audio, then three minutes of\n"
    "                                 it in stereo against ffmpeg\n"
    "  FILE...                        any file the application plays: the decode's cost, the gain\n"
    "                                 and the key, and the loudness against ffmpeg\n"
    "  --write-loudness-signals DIR   the loudness test signals as 16-bit stereo WAV files (both\n"
    "                                 channels equal), for reference tools\n"
    "  -h, --help                     this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  // Taken only with exactly one argument after the option, and before refuseOptions sees the
  // command line. The directory must already exist, since opening the output does not create it;
  // the first file that fails ends the run.
  if (argc == 3 && std::strcmp(argv[1], "--write-loudness-signals") == 0) {
    for (const auto& s : loudness_signals::referenceSignals()) {
      std::string path = std::string(argv[2]) + "/" + s.name + ".wav";
      if (!writeDualMonoWav(path, s.samples)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
    return 0;
  }
  bench_usage::refuseOptions(argc, argv, 1, kUsage);
  // The matrix is built once per process; keep it out of the per-minute figure.
  KeyDetector::getMatrix(22050);
  if (argc > 1) {
    // A file that cannot be decoded is counted and skipped, so the remaining files are still
    // measured; one failure is enough for exit status 1.
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
      bench_decode::Decoded const audio = bench_decode::decodeFile(argv[i]);
      if (!audio.ok) {
        std::fprintf(stderr, "cannot decode %s\n", argv[i]);
        ++failures;
        continue;
      }
      std::printf("%s: decoded in %.3f CPU s (%.0f s of audio)\n", argv[i], audio.cpuSeconds, audio.seconds());
      report(argv[i], analyse(asAudio(audio)));
      failures += compareLoudnessWithFfmpeg(argv[i], argv[i], audio);
    }
    return failures == 0 ? 0 : 1;
  }
  Audio a;
  // Mono at the default rate, already in the 16-bit range, so it goes to analyse directly without
  // passing through the decoder.
  a.interleaved = loudness_signals::quantised(loudness_signals::musicMix(-10.0, 60.0, 7));
  report("generated mix, 60 s", analyse(a));
  return generatedMix(180.0);
}
