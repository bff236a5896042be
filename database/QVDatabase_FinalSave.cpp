// The save at close on a thread of its own. The whole library is formatted at close (60 MB of
// text at 100 000 tracks), which on one thread took most of the time from the request to close
// to the process's exit; here several threads format it while the rest of the shutdown goes
// on, and the shutdown waits only for what is left of it. The file is replaced by rename, so
// a process killed meanwhile leaves the file as it was.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "common/QVLogging.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

// One a core: at close nothing else of the application wants them, and on a loaded machine the
// save's share of the processors grows with its threads (4 threads closed 100 000 tracks in a
// median 0.85 s at load 25, 8 in 0.60 s).
constexpr unsigned kMostFormatThreads = 8;

}  // namespace

struct QVDatabase::FinalSave {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool saved = false;
  std::atomic<bool> cancel{false};
  std::thread thread;
};

void QVDatabase::beginFinalSave(QVString const& path) {
  finishFinalSave(INT32_MAX);  // one at a time
  QVList::endFilteringForAllLists(true);
  auto save = std::make_shared<FinalSave>();
  FinalSave* state = save.get();
  {
    std::lock_guard<std::mutex> guard(saveLock_);
    if (fileHoldsLibrary(path.toStdString())) {
      QVLOG("the library is unchanged since it was last read or saved: not written");
      state->done = state->saved = true;
      finalSave_ = std::move(save);
      return;
    }
  }
  unsigned const threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostFormatThreads);
  state->thread = std::thread([this, state, path, threads] {
    bool const saved = writeFile(path, true, threads, &state->cancel);
    {
      std::lock_guard<std::mutex> guard(state->lock);
      state->done = true;
      state->saved = saved;
    }
    state->finished.notify_all();
  });
  finalSave_ = std::move(save);
}

bool QVDatabase::finishFinalSave(int waitMs) {
  if (!finalSave_) return false;
  std::shared_ptr<FinalSave> save = std::move(finalSave_);
  if (!save->thread.joinable()) return save->saved;  // nothing had to be written
  bool saved;
  {
    std::unique_lock<std::mutex> guard(save->lock);
    if (!save->finished.wait_for(guard, std::chrono::milliseconds(waitMs), [&] { return save->done; })) {
      QVLOG("error: the library was not saved within %d ms of the close; the file is left as it was", waitMs);
      save->cancel.store(true, std::memory_order_relaxed);
    }
    save->finished.wait(guard, [&] { return save->done; });  // the write stops at its next range
    saved = save->saved;
  }
  save->thread.join();
  return saved;
}
