/*
 * Holds the per-frame tick's state and two mailboxes, one for a skin change and one for a
 * background message. A sender stores its text under the lock and then raises the signal; the
 * matching take function lowers the signal and copies the text. Each mailbox keeps just the latest
 * text, so a newer request replaces one not yet taken.
 */
#include "main_dj/frame/QVGuiTickState.h"

#include <mutex>

namespace {

std::mutex skinChangeLock;
std::string skinChangeName;
std::atomic<bool> skinChangeSignal{false};
std::mutex backgroundMessageLock;
QVString backgroundMessage;
std::atomic<bool> backgroundMessageSignal{false};

}  // namespace

// Covers the object's own fields only; a skin change or message still waiting in its mailbox
// survives a reset.
void QVGuiTickState::reset() {
  lastDt = 0.025;
  videoShadersInit = false;
  controllersTimer = 0;
  addNewTracksTimer.store(-1);
  frameCounter = 0;
  batteryTimer = controllersTimer2 = samplersTimer = 0;
  screensaverCounter = 0;
  for (int d = 0; d < kTickDecks; ++d) {
    for (auto& t : cuePointTimer[d]) t.store(-1);
    for (auto& t : loopTimer[d]) t.store(-1);
    slowResetPitch[d].store(0);
    searchLeftDeck[d].store(-1);
    searchRightDeck[d].store(-1);
  }
  for (auto& posted : samplerStopPosted) posted.store(false);
}

QVGuiTickState& guiTickState() {
  static QVGuiTickState state;
  return state;
}

void requestSkinChange(char const* skinName) {
  {
    std::lock_guard<std::mutex> lock(skinChangeLock);
    skinChangeName = skinName != nullptr ? skinName : "";
  }
  skinChangeSignal.store(true, std::memory_order_release);
}

void setBackgroundProcessingMessage(QVString const& text) {
  {
    std::lock_guard<std::mutex> lock(backgroundMessageLock);
    backgroundMessage = text;
  }
  backgroundMessageSignal.store(true, std::memory_order_release);
}

bool takeSkinChangeRequest(std::string& skinName) {
  // The signal is lowered before the name is read. A request arriving in between raises it again,
  // so its name may be delivered twice but is not lost; lowering it afterwards could wipe out that
  // newer request.
  if (!skinChangeSignal.exchange(false, std::memory_order_acq_rel)) return false;
  std::lock_guard<std::mutex> lock(skinChangeLock);
  skinName = skinChangeName;
  return true;
}

bool takeBackgroundProcessingMessage(QVString& text) {
  if (!backgroundMessageSignal.exchange(false, std::memory_order_acq_rel)) return false;
  std::lock_guard<std::mutex> lock(backgroundMessageLock);
  text = backgroundMessage;
  return true;
}
