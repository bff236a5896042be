// The whole-file analysis end to end (decode, tempo, loudness and the database update), in CPU
// seconds per minute of audio, beside decoding alone through the master codec for the same
// files, so that the analysis's own share shows. Both tempo detectors are timed. The arguments
// are in kUsage (`bench_whole_file --help`).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ProcessStats.h"
#include "bench/support/Usage.h"
#include "codecs/QVMasterCodec.h"
#include "database/QVDatabase.h"
#include "dsp/analysis/QVAudioDetection.h"
#include "dsp/analysis/QVBatchAudioDetection.h"
#include "tests/support/GeneratedDrumMp3.h"
#include "tests/support/TempoCorpus.h"

namespace {

FILE* out = stdout;

using bench_process::cpuSeconds;

// Decoding alone, read as the analysis reads: 16-bit stereo, one second at a time. Returns the
// length in frames (0 when the file cannot be opened).
int decodeOnly(std::string const& path) {
  QVMasterCodec codec(QVBatchAudioDetection::CODEC_CALLER_ID);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.format = {44100, 2, 32, 32, 0, 0};
  if (!codec.openFileOrStream(&request, QVBatchAudioDetection::OPEN_MAX_FRAMES)) return 0;
  int const frames = request.format.frames;
  std::vector<short> block(size_t(QVBatchAudioDetection::BLOCK_FRAMES) * 2);
  for (int at = 0; at < frames; at += QVBatchAudioDetection::BLOCK_FRAMES) {
    codec.getSamplesShort(block.data(), QVBatchAudioDetection::BLOCK_FRAMES, at);
  }
  codec.close();
  return frames;
}

struct Timing {
  double minutes = 0.0;
  double decodeCpu = 0.0;
  double wholeCpu[2] = {0.0, 0.0};  // current, older detector
};

Timing measure(std::string const& path, QVDatabase& db, QVBatchAudioDetection* analysers[2]) {
  Timing t;
  double start = cpuSeconds();
  int const frames = decodeOnly(path);
  t.decodeCpu = cpuSeconds() - start;
  t.minutes = frames / 44100.0 / 60.0;
  if (frames == 0) {
    std::fprintf(out, "%s: cannot be opened\n", path.c_str());
    return t;
  }
  QVString const name = QVString::fromUtf8(path);
  for (int d = 0; d < 2; ++d) {
    TQVDatabaseTrack record;
    record.tag(TagFieldTypes::fnam) = name;
    db.addOrUpdate(&record);
    start = cpuSeconds();
    analysers[d]->analyzeFileAndUpdateDatabase(name, record.id);
    t.wholeCpu[d] = cpuSeconds() - start;
    db.getTrackIdData(record.id, &record);
    std::fprintf(out, "  %-8s tempo %7.2f  gain %6.2f dB%s\n", d == 0 ? "current" : "older", double(record.bpm),
                 double(record.pgain), record.pgainValid ? "" : " (not measured)");
  }
  return t;
}

void printRow(char const* label, Timing const& t) {
  if (t.minutes <= 0.0) return;
  double const decode = t.decodeCpu / t.minutes;
  std::fprintf(out, "%-28s %7.2f min  decode %.3f  whole: current %.3f (analysis %.3f), older %.3f (analysis %.3f)"
                    "  CPU s per audio minute\n",
               label, t.minutes, decode, t.wholeCpu[0] / t.minutes, t.wholeCpu[0] / t.minutes - decode,
               t.wholeCpu[1] / t.minutes, t.wholeCpu[1] / t.minutes - decode);
}

void add(Timing& sum, Timing const& t) {
  sum.minutes += t.minutes;
  sum.decodeCpu += t.decodeCpu;
  for (int d = 0; d < 2; ++d) sum.wholeCpu[d] += t.wholeCpu[d];
}

struct Input {
  std::string path;
  std::string group;  // files of one group are summed together
};

// The tempo corpus's tracks and a 20-minute track: 30 s at 128 BPM (64 whole beats) forty times.
bool generate(std::filesystem::path const& folder, std::vector<Input>& inputs) {
  for (tempo_corpus::Entry const& e : tempo_corpus::quick()) {
    std::string path = (folder / (e.name + ".mp3")).string();
    if (!drum_mp3::writeMp3(path, drum_mp3::drumsWithChord(e.pattern))) return false;
    inputs.push_back({path, "generated corpus"});
  }
  drum_patterns::Pattern loop;
  loop.bpm = 128.0;
  loop.seconds = 30.0;
  loop.noise = 0.05;
  std::string path = (folder / "twenty-minutes.mp3").string();
  if (!drum_mp3::writeMp3(path, drum_mp3::drumsWithChord(loop), 40)) return false;
  inputs.push_back({path, "20-minute file"});
  return true;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_whole_file [FILE...]\n"
    "The whole-file analysis end to end (decode, tempo, loudness, database update) in CPU seconds per\n"
    "minute of audio, beside decoding alone, for both tempo detectors.\n"
    "  (nothing)   a generated corpus of short MP3 tracks and one 20-minute MP3\n"
    "  FILE...     those files instead\n"
    "  -h, --help  this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  bench_usage::refuseOptions(argc, argv, 1, kUsage);
  // The current detector prints its tempo search on standard output: that goes to /dev/null,
  // the figures to the real standard output.
  std::fflush(stdout);
  int const saved = dup(1);
  out = saved >= 0 ? fdopen(saved, "w") : stderr;
  int const devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) {
    dup2(devNull, 1);
    close(devNull);
  }

  std::vector<Input> inputs;
  for (int i = 1; i < argc; ++i) inputs.push_back({argv[i], "files given"});
  std::filesystem::path folder;
  if (inputs.empty()) {
    folder = std::filesystem::temp_directory_path() / ("velmorant-bench-whole-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::fprintf(out, "generating MP3 files in %s\n", folder.string().c_str());
    std::fflush(out);
    if (!generate(folder, inputs)) {
      std::fprintf(out, "could not generate the MP3 files (is the LAME library installed?)\n");
      std::filesystem::remove_all(folder);
      return 1;
    }
  }

  QVDatabase db;
  QVBatchAudioDetection current(std::unique_ptr<QVAudioDetection>(QVAudioDetection::create(true, false)),
                                defaultCodecMakers(), &db);
  QVBatchAudioDetection older(std::unique_ptr<QVAudioDetection>(QVAudioDetection::create(true, true)),
                              defaultCodecMakers(), &db);
  QVBatchAudioDetection* analysers[2] = {&current, &older};

  std::vector<std::pair<std::string, Timing>> groups;
  bool ok = true;
  for (Input const& input : inputs) {
    std::fprintf(out, "%s\n", input.path.c_str());
    Timing t = measure(input.path, db, analysers);
    ok = ok && t.minutes > 0.0;
    std::fflush(out);
    if (groups.empty() || groups.back().first != input.group) groups.push_back({input.group, Timing()});
    add(groups.back().second, t);
  }
  std::fprintf(out, "\n");
  for (auto const& [label, t] : groups) printRow(label.c_str(), t);
  std::fprintf(out, "(whole = decode + analysis + database update; analysis = whole - decode)\n");
  if (!folder.empty()) std::filesystem::remove_all(folder);
  std::fflush(out);
  return ok ? 0 : 1;
}
