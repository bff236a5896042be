/*
 * Queues track paths and analyses them one at a time on a worker. The menu handlers push copies of
 * the paths, and each worker step takes one, checks it against the database, and runs the analyser
 * if values are still missing. That check waits until the path's turn, so queueing a track twice
 * or queueing an analysed one is harmless. The analyser object is kept between files and rebuilt
 * when the settings flag asks for it.
 */
#include "main_dj/actions/QVAnalysisQueue.h"

#include <filesystem>
#include <iterator>
#include <string>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/FileUtils.h"
#include "common/QVLockFreeQueue.h"
#include "common/QVLogging.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "database/TQVDatabaseTrack.h"
#include "dsp/analysis/QVBatchAudioDetection.h"
#include "gui/QVDialogs.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVGuiTickState.h"
#include "main_dj/frame/QVAppState.h"

namespace {

constexpr float kAnalysedMinimumBpm = 10.0f;

// Built on first use, so it exists whichever function touches it first.
QVLockFreeQueue<QVString*>& analyzeFifoList() {
  static QVLockFreeQueue<QVString*> queue;
  return queue;
}

// Written by the worker only: whether the skin shows a progress text that needs clearing.
bool progressShown = false;

// One missing value is enough to fail: 124 BPM, 215000 ms and a valid gain with an empty key text
// still counts as not analysed.
bool countsAsAnalysed(TQVDatabaseTrack const& record) {
  return record.bpm >= kAnalysedMinimumBpm && record.duration_ms >= 1 && record.pgainValid &&
         !record.tag(TagFieldTypes::pkey).isEmpty();
}

// Without a preferences object the value stays 0, which the callers read as off.
int storedSetting(char const* name) {
  int value = 0;
  if (QVPreferences* store = getPreferencesObject()) store->getValue(name, value);
  return value;
}

QVBatchAudioDetection& currentAnalyser() {
  // The exchange comes first so that it also clears the flag when no analyser exists yet. With the
  // tests swapped, the first file would leave the flag set and the second would rebuild the
  // analyser for nothing.
  if (appState().settings.updateBatchAudioDetection.exchange(false) || appState().objects.batchAudioDetection == nullptr) {
    delete appState().objects.batchAudioDetection;
    appState().objects.batchAudioDetection = new QVBatchAudioDetection(storedSetting("UseOldBpmDetection") != 0);
    appState().objects.batchAudioDetection->setDetectMusicalKey(storedSetting("DetectMusicalKey") != 0);
  }
  return *appState().objects.batchAudioDetection;
}

// For "/music/a.mp3" with 3 waiting, the text is the translated word followed by "a.mp3 [ 3 ]".
void showProgress(QVString const& path, int waiting) {
  std::string const name = std::filesystem::path(path.toStdString()).filename().string();
  QVString text = getTextName(GetTextIndex("txt_analyzing")) + QVString(" ") + QVString::fromUtf8(name);
  QVString count;
  count.printf(" [ %d ]", waiting);
  setBackgroundProcessingMessage(text + count);
  progressShown = true;
}

void analyseOne(QVString const& path, int waiting) {
  int trackId = -1;
  std::string const shown = path.toStdString();
  if (!IsFileOkToBeAnalyzed(path, trackId)) {
    QVLOG("analysis of '%s' skipped: analysed already, or no such file", shown.c_str());
    return;
  }
  showProgress(path, waiting);
  // A trackId of -1 reaches the analyser for a file the database does not know.
  currentAnalyser().analyzeFileAndUpdateDatabase(path, trackId);
  QVLOG("analysed '%s'", shown.c_str());
}

QVList* focusedList() {
  return appState().lists.lastFocusedPlaylist != nullptr ? appState().lists.lastFocusedPlaylist->shownList() : nullptr;
}

// Every row of `list` (or only the marked ones), walked under the list's own enumeration.
void queueRows(QVList& list, bool markedOnly) {
  list.startEnumeration(markedOnly);
  TQVListTrack row;
  TQVDatabaseTrack record;
  while (list.getNextEnumerationElementFull(&row, &record)) queueTrackForAnalysis(record.tag(TagFieldTypes::fnam));
  list.stopEnumeration();
}

}  // namespace

// The queue needs its own copy because callers reuse their strings: queueRows overwrites the same
// record for each row.
void queueTrackForAnalysis(QVString const& path) {
  auto* copy = new QVString(path);
  // A refused push leaves ownership here, so the copy is freed at once.
  if (!analyzeFifoList().push(copy)) delete copy;
}

int queuedAnalysisCount() { return static_cast<int>(analyzeFifoList().size_approx()); }

void freeAnalysisQueue() {
  QVString* path = nullptr;
  while (analyzeFifoList().try_dequeue(path)) delete path;
  delete appState().objects.batchAudioDetection;
  // Cleared so that a second call deletes nothing and currentAnalyser would build a new one.
  appState().objects.batchAudioDetection = nullptr;
  progressShown = false;
}

bool IsFileOkToBeAnalyzed(QVString const& path, int& trackId) {
  trackId = -1;
  QVDatabase* database = QVDatabase::getInstance();
  if (database == nullptr) return false;
  if (!FileExists(path) && !path.endsWith(QVString("$"))) return false;
  TQVDatabaseTrack record;
  if (!database->getTrackIdOnlyIfFound(-1, path, &record)) return true;
  // Set even when the answer is false, so a caller can still identify an analysed track.
  trackId = record.id;
  return !countsAsAnalysed(record);
}

bool analyze_thread_function(void*) {
  if (appState().objects.mainFrame == nullptr) return true;
  // Read before the path is taken, so the count includes the file about to be analysed: a single
  // queued track shows 1.
  int const waiting = queuedAnalysisCount();
  if (waiting > 0) {
    QVString* path = nullptr;
    // The size is approximate, so the queue may yield nothing here; the next step tries again.
    if (!analyzeFifoList().try_dequeue(path)) return true;
    analyseOne(*path, waiting);
    delete path;
    return true;
  }
  // Reached only with nothing waiting, so the text stays up between files, and the flag limits the
  // clearing to once.
  if (progressShown) {
    setBackgroundProcessingMessage(QVString());
    progressShown = false;
  }
  return true;
}

void FAnalyzeSongFromCursor(int, int, int, QVDrawNode*) {
  QVList* list = focusedList();
  if (appState().objects.mainFrame == nullptr || list == nullptr) return;
  // Marked tracks take precedence; the cursor's track is used only when none is marked.
  if (list->getTotalInserted() > 0) {
    queueRows(*list, true);
    return;
  }
  int const cursor = list->getMainCursor();
  TQVListTrack row;
  TQVDatabaseTrack record;
  // In an empty list a cursor of 0 fails the count test, so nothing is queued.
  if (cursor >= 0 && cursor < list->getCount() && list->getRowDataFull(cursor, &row, &record))
    queueTrackForAnalysis(record.tag(TagFieldTypes::fnam));
}

void FAnalyzeAllSongsFromList(int, int, int, QVDrawNode*) {
  QVList* list = focusedList();
  if (appState().objects.mainFrame == nullptr || list == nullptr || list->getCount() < 1) return;
  if (showConfirmationDialog(getTextName(GetTextIndex("txt_confirm_analyze_all")), QVString())) queueRows(*list, false);
}

TQVHandlerTable analysisActionHandlers() {
  // Static because the returned table only points at it.
  static TQVActionHandlerEntry const kHandlers[] = {
      {"FAnalyzeSongFromCursor", QVHandlerForm::Action, {&FAnalyzeSongFromCursor}},
      {"FAnalyzeAllSongsFromList", QVHandlerForm::Action, {&FAnalyzeAllSongsFromList}},
  };
  return {kHandlers, static_cast<int>(std::size(kHandlers))};
}
