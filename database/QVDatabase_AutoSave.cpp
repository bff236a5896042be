// Saving the library as it changes. A change of a track's stored details (cues, loops, tempo,
// a play) or of a persistent list's rows is otherwise written only at an orderly close; a
// crash would lose the whole session. The saver thread watches two counters (every record
// stored or erased, every change of a persistent list's rows) and saves the whole file once they
// have been still for a moment, or once the oldest unsaved change is a moment old, whichever
// comes first: what a DJ did is on disk within about a second. A save copies the records and
// writes them with no lock held, so the user never waits for it; and a save starts no sooner
// after the last one than that one took, so a large library under a stream of changes is
// written at most half the time.
//
// A save that fails (a full disk, a read-only folder) is told to the user at once, and the
// changes stay in memory: the saver tries again until one succeeds, and says so then.
#include <chrono>

#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "common/UserNotices.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "platform/system/PlatformThread.h"

namespace {

constexpr int kPollMs = 50;
constexpr int kSaverNiceSteps = 5;
// After a failed save (a full disk), the next try waits this long.
constexpr int kRetryMs = 5000;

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
  Clock::time_point nextAllowed;  // the last save's end plus its length
  bool failing = false;           // the last save failed, and the user was told
  bool yielding = false;          // the saver thread's priority lowered (on the thread itself)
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
  if (saver.seen == saver.saved || now < saver.retryAfter || now < saver.nextAllowed) return true;
  if (now - saver.lastChange < saver.quiet && now - saver.firstUnsaved < saver.longest) return true;
  // Counted before the copy is taken: a change made while writing is the next save's.
  uint64_t const saving = saver.seen;
  Clock::time_point const began = Clock::now();
  if (database->writeFile(saver.path, true)) {
    Clock::time_point const ended = Clock::now();
    saver.saved = saving;
    saver.nextAllowed = ended + (ended - began);
    if (saver.seen != saver.saved) saver.firstUnsaved = ended;
    if (saver.failing) {
      saver.failing = false;
      postUserNotice("The library is saved again to '" + saver.path.toStdString() + "'.");
    }
  } else {
    saver.retryAfter = Clock::now() + std::chrono::milliseconds(kRetryMs);
    if (!saver.failing) {
      saver.failing = true;
      postUserNotice("The library could not be saved to '" + saver.path.toStdString() +
                     "' (is the disk full, or the folder read-only?). Nothing is lost yet: your changes are kept "
                     "and saved as soon as the file can be written. Until then, do not close Velmorant.");
    }
  }
  return true;
}
