// The track list view over 100 000 generated tracks with realistic tags (nearly every title
// its own) in a 1280 x 800 view: flung from the top to the bottom and back, and sorted by
// title, artist and tempo. Prints the mean, 99th percentile and worst frame time while
// scrolling, and the time from each sort to its next drawn frame: by title and artist right
// after start-up, before any collation key is built, and again after the scrolling, with the
// keys kept. The textures are a null engine: the figures are the CPU side of a frame (row
// painting, caching, scrolling arithmetic), which is what the view itself decides; the GPU
// upload and compositing are the render layer's.
//
// --sorts-only leaves out the scrolling, for profiling the sorts: the kept keys are then only
// those the sorts before built (and what the worker built meanwhile).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/RealisticLibrary.h"
#include "bench/support/Usage.h"
#include "common/QVParameterList.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "opengl_directx/QVTexture.h"

namespace {

constexpr int kTracks = 100000;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr double kFrameS = 1.0 / 60;
constexpr double kMoveS = 0.008;
constexpr int kFramesPerFling = 12;
constexpr QVRenderEngineType kNullEngine = 77;

class NullTexture : public QVTexture {
 public:
  using QVTexture::QVTexture;
  int initDrawToTexture(int w, int h, QVPixelFormat) override { return (width = w, height = h, 1); }
  int initWithOrRefreshData(void*, int w, int h, QVPixelFormat, int) override { return (width = w, height = h, 1); }
  void drawFull(float, float, float, float, float, float, int, bool) override {}
  void drawRect(float, float, float, float, float, float, int, float, float, float, float, bool) override {}
  void drawRectInRect(float, float, float, float, float, float, float, float, int, bool, bool) override {}
  void drawRectInRectWithMask(float, float, float, float, float, float, QVTexture*, float, float, QVTexture*, float,
                              float, float, float, float) override {}
  int drawToTexture(int) override { return 0; }
  bool getContentToBuffer(void*, int, int) override { return false; }
  int applyPixelShader(char const*, char const*) override { return 0; }
  void setPixelFloatConstant_Mix(float) override {}
  void setPixelFloatConstant_Time(float, float) override {}
};

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Realistic tags: nearly every title its own, thousands of artists, as a sort meets them.
QVList* makeLibrary() {
  bench_library::RealisticLibrary library;
  QVDatabase& db = *QVDatabase::getInstance();
  QVList* list = QVList::create("bench", false, 0, 0);
  for (int i = 0; i < kTracks; ++i) {
    TQVDatabaseTrack t = library.track(i);
    TQVListTrack row;
    row.id = db.addOrUpdate(&t);
    list->addLine(row, -1, false, true);
  }
  return list;
}

struct FrameTimes {
  std::vector<double> ms;
  void print(char const* what) {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : sorted) sum += v;
    double const p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    std::printf("%s: %zu frames, mean %.3f ms, 99th percentile %.3f ms, worst %.3f ms (target: 99th under 16.7 ms) %s\n",
                what, sorted.size(), sum / (double)sorted.size(), p99, sorted.back(),
                p99 < 16.7 ? "met" : "NOT MET");
  }
};

double frame(QVNodePlaylist& view, FrameTimes& times, double dt = kFrameS) {
  auto const start = std::chrono::steady_clock::now();
  view.render(dt);
  double const ms = millisSince(start);
  times.ms.push_back(ms);
  return ms;
}

// Flicks upwards (dir +1, towards the end) or downwards again and again until the list has
// reached that end and come to rest.
void flingTo(QVNodePlaylist& view, int dir, FrameTimes& times) {
  QVTableView& table = *view.tableView();
  double const end = dir > 0 ? table.getAllDataDisplayHeight() - kHeight : 0;
  while (std::abs(table.getVerticalOffset() - end) >= 1 || std::abs(table.getTargetOffset() - end) >= 1) {
    float y = dir > 0 ? 750 : 50;
    view.executeAction(kNodeButtonDown, 0, 1100, y, 0, 0, 0, 0, 0, 0, 0, 0);
    // Pointer moves of a quick flick arrive every 8 ms.
    for (int i = 0; i < 3; ++i) {
      frame(view, times, kMoveS);
      y -= dir * 150;
      view.executeAction(kNodeCursorMoves, 0, 1100, y, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    view.executeAction(kNodeButtonUp, 0, 1100, y, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < kFramesPerFling; ++i) frame(view, times);
    if (std::abs(table.getTargetOffset() - end) < 1)
      while (std::abs(table.getVerticalOffset() - end) >= 1) frame(view, times);
  }
}

struct Sort {
  char const* name;
  TagFieldTypes field;
};
std::vector<Sort> const kTextSorts = {{"title", TagFieldTypes::titl}, {"artist", TagFieldTypes::arti}};

// The time from asking each sort to the end of the next drawn frame.
void sortAndDraw(QVList& list, QVNodePlaylist& view, std::vector<Sort> const& sorts, char const* keys) {
  for (Sort const& s : sorts) {
    auto const start = std::chrono::steady_clock::now();
    list.sort(s.field, true);
    FrameTimes next;
    frame(view, next);
    double const ms = millisSince(start);
    std::printf("sorted by %s (%s) and drawn in %.1f ms (the frame %.3f ms; target 300 ms) %s\n", s.name, keys, ms,
                next.ms[0], ms < 300 ? "met" : "NOT MET");
  }
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_tracklist [--sorts-only]\n"
    "The track list view over 100,000 generated tracks: frame times while flung top to bottom and\n"
    "back, and the time from each sort (title, artist, tempo) to its next frame.\n"
    "  --sorts-only   leave out the scrolling (for profiling the sorts)\n"
    "  -h, --help     this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  bool const sortsOnly = argc > 1 && std::strcmp(argv[1], "--sorts-only") == 0;
  QVTexture::registerEngine(kNullEngine, [](int dynamic, float scale) -> QVTexture* {
    return new NullTexture(dynamic, scale);
  });
  QVTexture::setRenderEngine(kNullEngine, nullptr, nullptr);
  NullTexture skin(1, 1);
  QVDrawNode::mainTexture = &skin;

  auto const built = std::chrono::steady_clock::now();
  QVList* list = makeLibrary();
  std::printf("library of %d tracks built in %.0f ms\n", kTracks, millisSince(built));

  QVNodePlaylist view(nullptr, nullptr, 1, 0, 0, -1);
  CQVParameterList attrs;
  attrs.Add("width", std::to_string(kWidth).c_str());
  attrs.Add("height", std::to_string(kHeight).c_str());
  attrs.Add("fontname", "DejaVu Sans");
  view.refreshCoordinates(&attrs);
  view.changeList(list);
  // The mouse pointer over the view: the scroll bars are shown.
  view.executeAction(kNodeCursorEnters, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  FrameTimes warmup;
  frame(view, warmup);
  std::printf("first frame (every visible row painted): %.3f ms\n", warmup.ms[0]);

  // Asked at once after start-up, before the worker has built any key (forgotten here in case
  // it has already begun).
  QVDatabase::getInstance()->forgetSortKeys();
  sortAndDraw(*list, view, kTextSorts, "keys not built yet");

  if (!sortsOnly) {
    FrameTimes down, up;
    flingTo(view, 1, down);
    down.print("flung to the bottom");
    flingTo(view, -1, up);
    up.print("flung back to the top");
    FrameTimes all = down;
    all.ms.insert(all.ms.end(), up.ms.begin(), up.ms.end());
    all.print("scrolling, both ways");
  }

  // Kept from the sorts before the scrolling, and for the titles built by the worker meanwhile.
  sortAndDraw(*list, view, kTextSorts, "keys kept");
  sortAndDraw(*list, view, {{"tempo", TagFieldTypes::bpmt}}, "a number");
  QVDrawNode::mainTexture = nullptr;
  return 0;
}
