// The simple timecode decoder over a few minutes of each listening condition of our own
// timecode signal (tests/support/SimpleTimecodeSignal.h), in 512-frame blocks as a live input
// hands them over: the condition table (speed error, direction, positions read per second,
// positions read wrong) and the decoder's speed as a multiple of real time on one core, next to
// that of its tone filter alone. Target: at least 1000 x real time.
// The arguments are in kUsage (`bench_timecode_simple --help`).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/Usage.h"
#include "codecs/QVMasterCodec.h"
#include "dsp/live/CEqualizerToneFilter.h"
#include "dsp/timecode/CVinylDecode.h"
#include "tests/support/SimpleTimecodeConditions.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = 512;

// Seconds the tone filter alone takes over `seconds` of a carrier, as the decoder runs it.
double toneFilterSeconds(double seconds) {
  CEqualizerToneFilter filter;
  filter.start(-16);
  simpletimecode::Player player({}, 0.0);
  std::vector<float> block(2 * kBlockFrames);
  std::chrono::steady_clock::duration spent{};
  for (long done = 0; done < static_cast<long>(seconds * kRate); done += kBlockFrames) {
    player.render(block.data(), kBlockFrames);
    auto const began = std::chrono::steady_clock::now();
    filter.process(block.data(), kBlockFrames);
    spent += std::chrono::steady_clock::now() - began;
  }
  return std::chrono::duration<double>(spent).count();
}

void decodeFile(std::string const& path) {
  QVMasterCodec master(30);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.format = {kRate, 2, 16, 16, 0, 0};
  if (!master.openFileOrStream(&request, kBlockFrames)) {
    std::printf("%s: cannot be opened\n", path.c_str());
    return;
  }
  CVinylDecode decoder(std::make_unique<CEqualizerToneFilter>());
  std::vector<float> block(2 * kBlockFrames);
  int const frames = request.format.frames;
  int blocks = 0, forward = 0, backward = 0, readings = 0, invalid = 0;
  double speedSum = 0.0;
  int lastPosition = decoder.position, lastPrevious = decoder.previousPosition;
  std::chrono::steady_clock::duration spent{};
  for (int at = 0; at + kBlockFrames <= frames; at += kBlockFrames, ++blocks) {
    master.getSamples(block.data(), kBlockFrames, at);
    auto const began = std::chrono::steady_clock::now();
    double const speed = decoder.process(block.data(), kBlockFrames);
    spent += std::chrono::steady_clock::now() - began;
    speedSum += speed;
    forward += speed > 0.0;
    backward += speed < 0.0;
    if (decoder.position != lastPosition || decoder.previousPosition != lastPrevious) {
      ++readings;
      invalid += decoder.position < 0;
    }
    lastPosition = decoder.position;
    lastPrevious = decoder.previousPosition;
  }
  master.close();
  double const audio = static_cast<double>(frames) / kRate;
  double const busy = std::chrono::duration<double>(spent).count();
  std::printf("%s: %.1f s, mean speed %.4f, blocks forward %d backward %d of %d, positions read %d (%d invalid), "
              "last %d, %.0f x real time\n",
              path.c_str(), audio, blocks ? speedSum / blocks : 0.0, forward, backward, blocks, readings, invalid,
              decoder.position, busy > 0.0 ? audio / busy : 0.0);
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_timecode_simple [MINUTES] [RECORDED.wav...]\n"
    "The simple timecode decoder over MINUTES of medium (default 3) in each listening condition of\n"
    "the generated signal, in 512-frame blocks: the condition table and its speed; each file given\n"
    "is then decoded to 44.1 kHz stereo, played through the decoder, and its readings summarised.\n"
    "  -h, --help   this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  double minutes = 3.0;
  int firstFile = 1;
  if (argc > 1) {
    char* end = nullptr;
    double const asked = std::strtod(argv[1], &end);
    if (end != argv[1] && *end == '\0' && asked > 0.0) {
      minutes = asked;
      firstFile = 2;
    }
  }
  bench_usage::refuseOptions(argc, argv, firstFile, kUsage);
  // Frames of the medium that normal speed plays in the time asked; 13-bit positions allow
  // a little over 13 minutes of medium, which backwards play has to start from.
  int const mediumFrames = std::min(8000, static_cast<int>(minutes * 60.0 * kRate / simpletimecode::kFrameSamples));

  std::printf("Simple timecode decoder, %d-frame blocks, %d frames of medium (%.1f min at normal speed) per "
              "condition\n",
              kBlockFrames, mediumFrames, mediumFrames * double(simpletimecode::kFrameSamples) / kRate / 60.0);
  simpletimecode::printTableHeader(stdout);
  double audio = 0.0, busy = 0.0;
  for (simpletimecode::Condition const& c : simpletimecode::standardConditions()) {
    simpletimecode::Outcome const o = simpletimecode::run(c, mediumFrames, kBlockFrames, std::make_unique<CEqualizerToneFilter>());
    simpletimecode::printTableRow(stdout, c, o);
    std::fflush(stdout);
    audio += o.seconds;
    busy += o.decodeSeconds;
  }
  std::printf("all conditions: %.1f s of audio decoded in %.3f s: %.0f x real time (target at least 1000)\n", audio,
              busy, busy > 0.0 ? audio / busy : 0.0);
  // The machine may be busy with other work: the fastest of three runs is the filter's own cost.
  double filter = toneFilterSeconds(60.0);
  for (int i = 0; i < 2; ++i) filter = std::min(filter, toneFilterSeconds(60.0));
  std::printf("the decoder's tone filter (the three-band equaliser) by itself: %.0f x real time\n",
              filter > 0.0 ? 60.0 / filter : 0.0);
  for (int i = firstFile; i < argc; ++i) decodeFile(argv[i]);
  return 0;
}
