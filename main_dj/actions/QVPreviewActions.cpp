/*
 * Starts and stops the audio engine's single preview player and keeps its button and position
 * slider in step. A press picks a list, reads the row under its cursor and hands the file path to
 * the start/stop function. Opening and closing both end by copying the player's actual state to
 * the button, so it is not lit for a file that did not start playing.
 */
#include "main_dj/actions/QVPreviewActions.h"

#include <iterator>

#include "common/QVLogging.h"
#include "database/QVList.h"
#include "database/TQVDatabaseTrack.h"
#include "dsp/players/QVPreviewPlayer.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"

namespace {

// Used in both directions, so they must agree: a length of 441000 gives a slider maximum of 4410,
// and position 4410 seeks to 441000.
constexpr int kFramesPerSliderUnit = 100;

QVPreviewPlayer* previewPlayer() {
  auto* audioEngine = appState().objects.audioEngine;
  return audioEngine != nullptr ? &audioEngine->preview() : nullptr;
}

void showPlayingState(QVPreviewPlayer& player) {
  if (auto* button = skinControlAs<QVNodeButton>(GetActionIndex("ss_preview")))
    button->setSwitched(player.GetPlaying() != 0, false);
}

void closeAndShow(QVPreviewPlayer& player) {
  player.Close();
  showPlayingState(player);
}

// The side list wins only when it has a cursor and the keyboard is not on the current list.
QVList* chosenList(int tag, QVDrawNode* node, QVNodePlaylist* current) {
  // Needs a main frame and a non-null `current`; FPreview checks both beforehand.
  QVNodePlaylist* side = listViewNode("sidelist");
  QVList* sideList = side != nullptr ? side->shownList() : nullptr;
  // From the menu, the node it was opened on decides, whatever the focus or cursor.
  if (tag == kPreviewFromMenuTag) return node != nullptr && node == side && sideList != nullptr ? sideList : current->shownList();
  bool const focusElsewhere = appState().objects.mainFrame->nodeManager().getKBFocusNode() != current;
  if (sideList != nullptr && sideList->getMainCursor() >= 0 && focusElsewhere) return sideList;
  return current->shownList();
}

TQVActionHandlerEntry const kPreviewHandlers[] = {
    {"FPreview", QVHandlerForm::Action, {&FPreview}},
    {"FPreview_Pos", QVHandlerForm::Action, {&FPreview_Pos}},
};

}  // namespace

void FPreview(int, int tag, int, QVDrawNode* node) {
  QVLOG("FPreview");
  QVPreviewPlayer* player = previewPlayer();
  QVNodePlaylist* current = listViewNode("playlist");
  if (appState().objects.mainFrame == nullptr || player == nullptr || current == nullptr || current->shownList() == nullptr) return;
  QVList* list = chosenList(tag, node, current);
  int const cursor = list->getMainCursor();
  // With no valid row the press still acts as a stop.
  if (cursor < 0 || cursor >= list->getCount()) {
    closeAndShow(*player);
    return;
  }
  TQVListTrack row;
  TQVDatabaseTrack record;
  if (list->getRowDataFull(cursor, &row, &record)) startStopTrackPreview(record.tag(TagFieldTypes::fnam), tag == kPreviewFromMenuTag);
}

void startStopTrackPreview(QVString const& path, bool restart) {
  QVPreviewPlayer* player = previewPlayer();
  if (player == nullptr) return;
  if (restart) {
    // Compared before Close, so the result does not depend on what closing does to the path. The
    // same track again means stop; another one replaces it.
    bool const same = player->GetPath().asciiLowercase() == path.asciiLowercase();
    player->Close();
    if (same) {
      showPlayingState(*player);
      return;
    }
  } else if (player->GetPlaying() != 0) {
    // Without restart, a running preview is stopped even if `path` is a different track; the next
    // press starts that one.
    closeAndShow(*player);
    return;
  }
  player->OpenFileName(path);
  showPlayingState(*player);
  if (auto* slider = skinControlAs<QVNodeSliderKnob>(GetActionIndex("preview"))) {
    // The maximum comes from the file just opened, so this must follow OpenFileName.
    slider->SetMax(player->GetLength() / kFramesPerSliderUnit);
    slider->SetPos(0, false);
  }
}

void FPreviewEnded(int, int, int) {
  QVPreviewPlayer* player = previewPlayer();
  if (appState().objects.mainFrame == nullptr || player == nullptr) return;
  closeAndShow(*player);
}

void FPreview_Pos(int value, int, int, QVDrawNode*) {
  if (QVPreviewPlayer* player = previewPlayer()) player->SetPosition(value * kFramesPerSliderUnit);
}

TQVHandlerTable previewActionHandlers() {
  return {kPreviewHandlers, static_cast<int>(std::size(kPreviewHandlers))};
}
