/*
 * Once a frame, showBeatsAndKeepInStep reads both decks' beats, shows them on the skin and to the
 * controllers, and turns the two phases into one signed offset. With the sync lock on, that offset
 * either bends the following deck or releases the bends. The offset also goes back to the caller.
 * The engine must exist, since the decks are reached through it unchecked.
 */
#include "main_dj/actions/QVAutoMixBeats.h"

#include <cmath>

#include "actions_dj/ActionVocabulary.h"
#include "dsp/deck/CSoundSource.h"
#include "gui_nodes/QVNodeBeatDiff.h"
#include "gui_nodes/QVNodeBeatPos.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/actions/QVAutoMix.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/engine/QVDeckFrameSnapshots.h"
#include "main_dj/frame/QVAppState.h"

namespace {

constexpr int kBeatsCrossfaderMiddle = 64;

struct BeatsControls {
  int beatPos = GetActionIndex("deck_beatpos");
  int deckBeatDiff = GetActionIndex("deck_beatdiff");
  int beatDiff = GetActionIndex("beatdiff");
};

// Built on the first call, so the action names are looked up once and not on each frame.
BeatsControls const& beatsControls() {
  static BeatsControls const c;
  return c;
}

struct DeckBeat {
  float phase = 0.0f;
  bool plays = false;
  bool scratched = false;
};

// On the beat: the first quarter of a beat, or the last tenth before the next.
bool onTheBeat(float phase) { return phase < 0.25f || phase > 0.9f; }

DeckBeat showDeckBeat(int d) {
  CSoundSource& deck = appState().objects.audioEngine->deck(d);
  int beatPos = 0, beatFrames = 0, index = 0;
  DeckBeat beat;
  deck.GetNearestBeatsInfo(beatPos, beatFrames, beat.phase, index);
  DeckDisplaySnapshot const& frame = deckFrameSnapshot(d);
  // Playing and scratching come from the frame's snapshot, while the beat itself is asked of the
  // deck.
  TDeckTransport const& transport = frame.state.transport;
  beat.plays = frame.lengthFrames > 0 && transport.playing != 0;
  beat.scratched = transport.scratching != 0;
  if (auto* node = skinControlAs<QVNodeBeatPos>(beatsControls().beatPos, d)) node->updatePos(index);
  // The index counts from 0 and controllers are sent it from 1.
  SetControllerNotification("beatPos", d, index + 1, 0.0, nullptr);
  SetControllerNotification("onbeat", d, beat.plays && onTheBeat(beat.phase) ? 1 : 0, 0.0, nullptr);
  return beat;
}

void showBeatDiff(float diff) {
  BeatsControls const& c = beatsControls();
  if (auto* node = skinControlAs<QVNodeBeatDiff>(c.beatDiff)) node->updatePos(diff);
  if (auto* node = skinControlAs<QVNodeBeatDiff>(c.deckBeatDiff, 0)) node->updatePos(diff);
  if (auto* node = skinControlAs<QVNodeBeatDiff>(c.deckBeatDiff, 1)) node->updatePos(-diff);
}

void releaseBends() {
  for (int d = 0; d < 2; ++d) {
    appState().objects.audioEngine->deck(d).BendDown_UnClick();
    appState().objects.audioEngine->deck(d).BendUp_UnClick();
  }
}

// The deck away from the crossfader follows the one heard. A positive offset means deck B's
// beat is ahead of deck A's.
void nudge(int crossfader, int offset) {
  // Example: at crossfader 30 deck B follows; an offset of 10 means B is ahead, so B is bent down,
  // and -10 bends it up.
  bool const bFollows = crossfader < kBeatsCrossfaderMiddle;
  CSoundSource& follower = appState().objects.audioEngine->deck(bFollows ? 1 : 0);
  bool const followerBehind = bFollows ? offset <= -kAutoMixNudgeOffset : offset >= kAutoMixNudgeOffset;
  if (followerBehind) follower.BendUp_Click();
  else follower.BendDown_Click();
}

}  // namespace

float beatPhaseDifference(float phaseA, float phaseB) {
  // Example: phases 0.95 and 0.05 differ by 0.9, which wraps to -0.1: deck A is a tenth of a beat
  // behind, not nine tenths ahead.
  float d = phaseA - phaseB;
  if (std::fabs(d) > 0.5f) d += d > 0.0f ? -1.0f : 1.0f;
  return d;
}

int showBeatsAndKeepInStep(int crossfader) {
  DeckBeat const a = showDeckBeat(0);
  DeckBeat const b = showDeckBeat(1);
  float const d = beatPhaseDifference(a.phase, b.phase);
  bool const inStep = a.plays && b.plays && !a.scratched && !b.scratched;
  // The sign turns here: d is A less B, the offset B less A, so -0.1 gives 10.
  int const offset = inStep ? -static_cast<int>(std::lrintf(100.0f * d)) : 0;
  // Doubled, the half beat either way fills -1 to 1.
  showBeatDiff(inStep ? 2.0f * d : 0.0f);
  if (appState().automix.alwaysInSync.load(std::memory_order_relaxed) != 0) {
    if (!inStep || std::abs(offset) < kAutoMixNudgeOffset) releaseBends();
    else nudge(crossfader, offset);
  }
  return offset;
}
