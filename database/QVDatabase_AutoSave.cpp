// Saving the library as it changes. A change of a track's stored details (cues, loops, tempo,
// a play) or of a persistent list's rows is otherwise written only at an orderly close; a
// crash would lose the whole session. The saver thread watches two counters (every record
// stored or erased, every change of a persistent list's rows) and saves the whole file once they
// have been still for a moment, or once the oldest unsaved change is a few seconds old,
// whichever comes first. A save copies the records and writes them with no lock held, so
// the user never waits for it.
#include <chrono>

#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "platform/system/PlatformThread.h"

namespace {

constexpr int kPollMs = 200;
constexpr int kSaverNiceSteps = 5;
// After a failed save (a full disk), the next try waits this long.
constexpr int kRetryMs = 10000;

using Clock = std::chrono::steady_clock;

}  // namespace

struct QVDatabase::AutoSave {
  QVString path;
  std::chrono::milliseconds quiet{0};
  std::chrono::milliseconds longest{0};
  uint64_t seen = 0;   // the change count last looked at
  uint64_t saved = 0;  // the change count the file holds
  Clock::time_point lastChange;
  Clock::time_point firstUnsaved;
  Clock::time_point retryAfter;
  bool yielding = false;  // the saver thread's priority lowered (on the thread itself)
  std::unique_ptr<QVThread> thread;
};

uint64_t QVDatabase::changeCount() const {
  return records_.changeCount() + QVList::persistentChanges();
}

void QVDatabase::startAutoSave(QVString const& path, int quietMs, int longestMs) {
  stopAutoSave();
  auto saver = std::make_shared<AutoSave>();
  saver->path = path;
  saver->quiet = std::chrono::milliseconds(quietMs);
  saver->longest = std::chrono::milliseconds(longestMs);
  // What is in memory now is what was just read (or is about to be saved at close).
  saver->seen = saver->saved = changeCount();
  autoSave_ = saver;
  saver->thread = std::make_unique<QVThread>(&QVDatabase::autoSaveThreadProc, this, 0, kPollMs, "saveDB");
}

void QVDatabase::stopAutoSave() {
  if (!autoSave_) return;
  autoSave_->thread.reset();  // joins: a save in progress ends first
  autoSave_.reset();
}

bool QVDatabase::autoSaveThreadProc(void* self) {
  auto* database = static_cast<QVDatabase*>(self);
  AutoSave& saver = *database->autoSave_;
  if (!saver.yielding) {
    // A save of a large library takes its processor for a good part of a second: on busy
    // processors the window's drawing goes first, and the save a little later.
    saver.yielding = true;
    platform::lowerCurrentThreadPriority(kSaverNiceSteps);
  }
  Clock::time_point const now = Clock::now();
  uint64_t const count = database->changeCount();
  if (count != saver.seen) {
    if (saver.seen == saver.saved) saver.firstUnsaved = now;
    saver.seen = count;
    saver.lastChange = now;
  }
  if (saver.seen == saver.saved || now < saver.retryAfter) return true;
  if (now - saver.lastChange < saver.quiet && now - saver.firstUnsaved < saver.longest) return true;
  // Counted before the copy is taken: a change made while writing is the next save's.
  uint64_t const saving = saver.seen;
  if (database->writeFile(saver.path, true)) {
    saver.saved = saving;
    if (saver.seen != saver.saved) saver.firstUnsaved = Clock::now();
  } else {
    saver.retryAfter = Clock::now() + std::chrono::milliseconds(kRetryMs);
  }
  return true;
}
