// Two scrolling deck waveforms and two track overviews of a generated 10-minute track, at
// the deck sizes of a 1280 x 800 skin, drawn through OpenGL (llvmpipe under Xvfb) for 20
// seconds at 60 frames a second while both play heads move at speed 1. Prints the mean,
// 99th-percentile and worst frame time and the process's CPU share over the run. Target: a
// steady 60 frames a second, the 99th percentile under 16.7 ms, on a 2-core machine.
// Without a display it runs itself again under `xvfb-run -a`.
#include <GL/glew.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/support/Usage.h"
#include "gui_nodes/QVDeckDisplaySource.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeSoundDisplay.h"
#include "gui_nodes/QVNodeWaveform.h"
#include "opengl_directx/QVTexture.h"
#include "platform/gl/GraphicsProcess.h"
#include "tests/support/gl/GlReadbackHarness.h"

namespace {

constexpr int kSampleRate = 44100;
// 26,460,000 frames at 44,100 a second, which fits an int.
constexpr int kTrackFrames = 10 * 60 * kSampleRate;
// One peak for every 100 frames, 264,600 in all. makeEnvelope turns a peak's index back into
// seconds with the same 100, so the two have to change together.
constexpr int kPeaks = kTrackFrames / 100;
constexpr int kFramesPerSecond = 60;
constexpr int kSeconds = 20;
// A 1280 x 800 skin: the two scrolling waveforms across the top, the overviews under them.
constexpr int kSkinWidth = 1280;
constexpr int kSkinHeight = 800;
constexpr int kWaveWidth = 1260, kWaveHeight = 90;
constexpr int kOverviewWidth = 620, kOverviewHeight = 36;

// A deck playing at speed 1 from its own start, with a loop and a cue set.
class PlayingDeck : public QVDeckDisplaySource {
 public:
  // Keeps bare pointers into both vectors, so they must outlive the deck and hold kPeaks values
  // each. Cue and loop are set relative to the start: a deck starting at 60 s has its cue at 62 s
  // and its loop from 64 s to 66 s, so the play head meets them during the run.
  PlayingDeck(std::vector<float> const& envelope, std::vector<float> const& onset, int startFrames) {
    state.lengthFrames = kTrackFrames;
    state.envelope = envelope.data();
    state.onset = onset.data();
    state.peakCount = kPeaks;
    state.positionFrames = startFrames;
    state.cueFrames = startFrames + 2 * kSampleRate;
    state.loopActive = true;
    state.loopStartFrames = startFrames + 4 * kSampleRate;
    state.loopEndFrames = startFrames + 6 * kSampleRate;
  }
  // Nothing to lock: main's frame loop calls advance and the nodes' render in turn on one thread.
  void StartUseDisplayData() override {}
  void StopUseDisplayData() override {}
  QVDeckDisplayState readDisplayState() override { return state; }
  // Moves straight on, with no jump back at the loop's end and no check against the track length.
  // The starts chosen in main leave room for the whole run.
  void advance(int frames) { state.positionFrames += frames; }
  QVDeckDisplayState state;
};

// Each beat is a pulse that jumps to 1 and decays to about 0.0025 before the next; at 2 Hz one
// comes every 220.5 peaks. A slow sine, about 126 s long, varies the pulse height and a fast one
// roughens the outline. Values stay between 0.05 and 0.85. The seed shifts both sines so that the
// curves differ.
std::vector<float> makeEnvelope(double beatHz, double seed) {
  std::vector<float> peaks(kPeaks);
  for (int i = 0; i < kPeaks; ++i) {
    double const t = i * 100.0 / kSampleRate;
    double const beat = std::exp(-6.0 * std::fmod(t * beatHz, 1.0));
    double const wobble = 0.5 + 0.5 * std::sin(t * 0.05 + seed);
    peaks[i] = static_cast<float>(std::min(1.0, 0.15 + 0.6 * beat * wobble + 0.1 * std::sin(i * 0.37 + seed)));
  }
  return peaks;
}

// User plus system time of all the process's threads, so the software renderer's workers are
// counted too.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](timeval const& tv) { return tv.tv_sec + tv.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void place(QVDrawNode* node, float x, float y, float w, float h) {
  node->posX = x;
  node->posY = y;
  node->width = w;
  node->height = h;
  node->shown = 1;
  node->refreshCoordinates(nullptr);
}

// execvp replaces this process, so the lines after it run only when xvfb-run could not be started.
// The whole argv, program name included, follows the -a, and the list must end in a null pointer.
// The second run finds DISPLAY set by xvfb-run and goes on to draw.
int runUnderXvfb(char** argv) {
  std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
  for (char** a = argv; *a != nullptr; ++a) args.push_back(*a);
  args.push_back(nullptr);
  execvp("xvfb-run", args.data());
  std::perror("bench_waveforms: xvfb-run");
  return 1;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_waveforms\n"
    "Two scrolling deck waveforms and two overviews of a generated 10-minute track drawn through\n"
    "OpenGL for 20 s at 60 frames a second: mean, 99th-percentile and worst frame time and the CPU\n"
    "share. Without a display it runs itself again under xvfb-run. No arguments.\n"
    "  -h, --help   this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  if (std::getenv("DISPLAY") == nullptr) return runUnderXvfb(argv);
  prepareGraphicsProcess();
  // The target machine has two cores: the software renderer gets two threads, as it would
  // there, unless the caller chose otherwise.
  setenv("LP_NUM_THREADS", "2", 0);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "bench_waveforms: the toolkit did not start\n");
    return 1;
  }
  std::vector<float> const envelopeA = makeEnvelope(2.0, 0.0), onsetA = makeEnvelope(4.0, 1.0);
  std::vector<float> const envelopeB = makeEnvelope(2.1, 2.0), onsetB = makeEnvelope(4.2, 3.0);
  // The play heads go from 60 s to 80 s and from 180 s to 200 s, well inside the 600 s track.
  PlayingDeck deckA(envelopeA, onsetA, 60 * kSampleRate);
  PlayingDeck deckB(envelopeB, onsetB, 3 * 60 * kSampleRate);

  std::vector<double> frameMs;
  double cpuShare = 0;
  {
    // The window and the manager live in this inner block so that they are gone before
    // wxEntryCleanup; the figures are declared outside it because they are printed afterwards.
    GlReadbackHarness window(kSkinWidth, kSkinHeight);
    QVNodeManager manager;
    auto* waveA = new QVNodeSoundDisplay(&manager, 1, 0, 0, -1);
    auto* waveB = new QVNodeSoundDisplay(&manager, 1, 1, 1, -1);
    auto* overviewA = new QVNodeWaveform(&manager, 1, 2, 0, -1);
    auto* overviewB = new QVNodeWaveform(&manager, 1, 3, 1, -1);
    place(waveA, 10, 60, kWaveWidth, kWaveHeight);
    place(waveB, 10, 160, kWaveWidth, kWaveHeight);
    place(overviewA, 10, 260, kOverviewWidth, kOverviewHeight);
    place(overviewB, 650, 260, kOverviewWidth, kOverviewHeight);
    waveA->setCSoundSource(&deckA);
    waveB->setCSoundSource(&deckB);
    overviewA->setData(envelopeA.data(), kPeaks);
    overviewB->setData(envelopeB.data(), kPeaks);

    window.onRenderThread([&] {
      QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
      // The skin image: the displays draw only while one exists.
      std::vector<unsigned char> skinPixels(16 * 16 * 4, 255);
      QVDrawNode::mainTexture = QVTexture::createTexture(0, 1);
      QVDrawNode::mainTexture->initWithOrRefreshData(skinPixels.data(), 16, 16, kPixelFormatBGRA, 0);
      using Clock = std::chrono::steady_clock;
      auto const frameTime = std::chrono::nanoseconds(1'000'000'000 / kFramesPerSecond);
      // Deadlines are absolute and step by a fixed amount, so lateness does not add up. After a 25
      // ms frame the 16.7 ms deadline has passed, the sleep returns at once and the next frame has
      // until 33.3 ms.
      auto next = Clock::now();
      double const cpuStart = cpuSeconds();
      auto const wallStart = Clock::now();
      double const dt = 1.0 / kFramesPerSecond;
      for (int frame = 0; frame < kSeconds * kFramesPerSecond; ++frame) {
        auto const start = Clock::now();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // 44100 / 60 is exactly 735 frames, so the integer division keeps the speed at exactly 1.
        deckA.advance(kSampleRate / kFramesPerSecond);
        deckB.advance(kSampleRate / kFramesPerSecond);
        for (QVDrawNode* node : {static_cast<QVDrawNode*>(waveA), static_cast<QVDrawNode*>(waveB),
                                 static_cast<QVDrawNode*>(overviewA), static_cast<QVDrawNode*>(overviewB)}) {
          node->render(dt);
        }
        // Waits until the drawing is done, so the frame time includes the rasterising and not just
        // the queuing of commands. The sleep below is left out of it.
        glFinish();
        frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        next += frameTime;
        std::this_thread::sleep_until(next);
      }
      double const wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
      // Wall time includes the sleeps: 10 CPU seconds over a 20 s run give 0.5. With several
      // threads busy the share can pass 1.
      cpuShare = (cpuSeconds() - cpuStart) / wall;
      // Textures are released here, on the render thread, before the skin is deleted and the
      // engine is reset.
      for (QVDrawNode* node : {static_cast<QVDrawNode*>(waveA), static_cast<QVDrawNode*>(waveB),
                               static_cast<QVDrawNode*>(overviewA), static_cast<QVDrawNode*>(overviewB)}) {
        node->destroyTexture();
      }
      delete QVDrawNode::mainTexture;
      QVDrawNode::mainTexture = nullptr;
      QVTexture::setRenderEngine(0, nullptr, nullptr);
    });
  }
  wxEntryCleanup();

  std::vector<double> sorted = frameMs;
  std::sort(sorted.begin(), sorted.end());
  double mean = 0;
  for (double ms : frameMs) mean += ms;
  mean /= static_cast<double>(frameMs.size());
  // The index is cut down to a whole number: for 1200 frames 0.99 x 1199 = 1187.01 gives entry
  // 1187, leaving 12 frames above it. Using size - 1 keeps it inside the vector.
  double const p99 = sorted[static_cast<size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
  std::printf("waveforms: %zu frames of 2 scrolling %dx%d and 2 overview %dx%d at %d fps\n", frameMs.size(),
              kWaveWidth, kWaveHeight, kOverviewWidth, kOverviewHeight, kFramesPerSecond);
  std::printf("  frame time: mean %.2f ms, 99th percentile %.2f ms, worst %.2f ms (target 99th < 16.7 ms: %s)\n", mean,
              p99, sorted.back(), p99 < 16.7 ? "met" : "NOT met");
  std::printf("  CPU share of the process: %.1f %% of one core\n", 100.0 * cpuShare);
  // A missed target shows only in the printed text; the exit code is still 0.
  return 0;
}
