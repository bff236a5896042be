/*
 * Fills an overlay layer with the next singers from the side list. A list change requests a
 * refresh, which is posted to the main thread and merged with one already waiting; there the layer
 * is created if needed, emptied, filled again and committed. The sources have to be set
 * beforehand, as they supply the layers, list and preferences.
 */
#include "gui_nodes/video/QVKaraokeSingersList.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <utility>

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "common/TextAttributes.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "gui/QVMainThread.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/video/QVOverlayGraphicsLayers.h"

namespace {

constexpr int kRowsSearched = 10;
constexpr int kLinesShown = 3;
constexpr size_t kSingerBytes = 24;
constexpr size_t kSongTextBytes = 15;
constexpr char kFont[] = "Arial";  // fontconfig picks a metric-compatible face

QVOverlayGraphicsLayer* karaokeLayer = nullptr;  // main thread
QVKaraokeSingersSources sources;                  // main thread
std::atomic<bool> refreshRequested{false};

std::string backgroundPath(QVPreferences const* preferences) {
  int enabled = 0;
  // There are three outcomes: switched off or unset gives the black picture, switched on with a
  // usable file gives that file, and switched on without one gives an empty path and so no
  // background.
  if (preferences == nullptr || !preferences->getValue("KSRBackgroundEnabled", enabled) || enabled == 0)
    return (getResourcesDir("images") + "black160x90.png").toStdString();
  char file[1024] = {};
  if (!preferences->getValue("KSRBackgroundFile", file, sizeof file) || !FileExists(file)) return std::string();
  return file;
}

// The first row with a singer among the first ten, or -1 (also when a row before it cannot
// be read).
int firstSingerRow(QVList* list) {
  for (int i = 0; i < kRowsSearched; ++i) {
    TQVListTrack row;
    TQVDatabaseTrack record;
    if (!list->getRowDataFull(i, &row, &record)) return -1;
    if (!row.singer.isEmpty()) return i;
  }
  return -1;
}

std::string singerLine(int number, TQVListTrack const& row, TQVDatabaseTrack& record) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%d. ", number);
  return prefix + cutForSingersList(row.singer.toStdString(), kSingerBytes) + ": " +
         cutForSingersList(record.tags[1].toStdString(), kSongTextBytes) + " - " +
         cutForSingersList(record.tags[2].toStdString(), kSongTextBytes);
}

template <typename T>
T* from(std::function<T*()> const& source) {
  // An unset source counts as null, so callers need only one check.
  return source ? source() : nullptr;
}

}  // namespace

std::string cutForSingersList(std::string const& text, size_t limitBytes) {
  if (text.size() <= limitBytes) return text;
  // Steps back to the start of a character so that UTF-8 is not split. With a limit of 3, "abé" (4
  // bytes) ends at 2 and gives "ab...". The dots come on top of the limit.
  size_t end = limitBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // a continuation byte
  return text.substr(0, end) + "...";
}

int addKaraokeSingerItems(QVOverlayItemSink& sink, QVList* list, QVPreferences const* preferences) {
  if (list == nullptr || list->getCount() <= 0) return 0;
  int const first = firstSingerRow(list);
  if (first < 0) return 0;
  std::string const background = backgroundPath(preferences);
  if (!background.empty()) sink.addItemImageOrVideo(background, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, alignNone);
  sink.addItemText("Next singer ...", 0.5f, 0.8f, 0.15f, 0.15f, 72, kFont, 0.6f, 0.6f, 1.0f, 1.0f, 0.0f, styleNone,
                   alignNone);
  int lines = 0;
  for (int i = first; i < kRowsSearched && lines < kLinesShown; ++i) {
    TQVListTrack row;
    TQVDatabaseTrack record;
    // Unlike the search for the first singer, an unreadable row is skipped here and does not end
    // the list.
    if (!list->getRowDataFull(i, &row, &record) || row.singer.isEmpty()) continue;
    // Lines are numbered by those shown, not by row, and sit at heights 0.6, 0.425 and 0.25.
    sink.addItemText(singerLine(lines + 1, row, record), 0.5f, 0.6f - 0.175f * float(lines), 0.085f, 0.085f, 48, kFont,
                     1.0f, 1.0f, 1.0f, 1.0f, 0.0f, styleNone, alignNone);
    ++lines;
  }
  return lines;
}

void setKaraokeSingersSources(QVKaraokeSingersSources given) { sources = std::move(given); }

void refreshKaraokeSingersListWith(QVOverlayGraphicsLayers* layers, QVList* sideList) {
  // Tested before the thread check, so a late call during shutdown returns quietly from any
  // thread.
  if (sources.shuttingDown && sources.shuttingDown()) return;
  assertMainThread("refreshKaraokeSingersList");
  if (karaokeLayer == nullptr) {
    if (layers == nullptr) {
      QVLOG("error: overlay graphics layers object does not exist");
      return;
    }
    karaokeLayer = new QVOverlayGraphicsLayer(layers->getItemRenderCallback(), nullptr);  // kept for the run
    layers->addLayer(karaokeLayer);
  }
  karaokeLayer->clearItems();
  // Zero can also come back after the background and heading were added, if the first singer's row
  // cannot be read a second time; clearing removes them.
  if (addKaraokeSingerItems(*karaokeLayer, sideList, from(sources.preferences)) == 0) karaokeLayer->clearItems();
  karaokeLayer->commitChanges();
}

void refreshKaraokeSingersList() { refreshKaraokeSingersListWith(from(sources.layers), from(sources.sideList)); }

void requestKaraokeSingersListRefresh() {
  if (refreshRequested.exchange(true)) return;  // one is on its way and will read the list then
  bool const posted = postToMainThread([] {
    // Cleared before the list is read, so a change that arrives during the refresh posts another
    // one.
    refreshRequested.store(false);
    refreshKaraokeSingersList();
  });
  // Without this a failed post would leave the flag set and block all later requests.
  if (!posted) refreshRequested.store(false);
}

void OnSidelistChanged(QVList*) { requestKaraokeSingersListRefresh(); }

void forgetKaraokeSingersLayerForTests() {
  delete karaokeLayer;
  karaokeLayer = nullptr;
}
