/*
 * Connects the skin's nodes to the application's actions. Each phase walks its own tables; a row
 * names an action, from which bindRow finds the node for a deck or sampler and gives it handlers,
 * ranges, positions, list items, captions and switch state. Phase 1 also sets translated captions,
 * hints and the default key handler. Waveform displays are linked to their decks through adapters
 * owned here, and detachDeckDisplays must cut that link before the decks go.
 */
#include "main_dj/actions/QVActionBinding.h"

#include <memory>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/QVLogging.h"
#include "controllers/QVKeyDispatch.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeDropDown.h"
#include "gui_nodes/QVNodeEditText.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeSoundDisplay.h"
#include "gui_nodes/QVNodeText.h"
#include "main_dj/actions/QVActionBindingTable.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVAppServices.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVDeckDisplayAdapter.h"
#include "main_dj/actions/QVSamplerActions.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/engine/QVDeckFrameSnapshots.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/actions/QVPitchKeyActions.h"
#include "gui_nodes/video/QVVideoEffectNames.h"
#include "opengl_directx/QVShaders.h"

using namespace QVBinding;

namespace {

constexpr int kTypeButton = 1;
constexpr int kTypeTextarea = 3;
constexpr int kTypeDropzone = 6;
constexpr int kTypeFlow = 20;
// The caption walk runs from 1 to this number inclusive; an action numbered above it gets no
// translated caption or hint from that walk.
constexpr int kLastCaptionAction = 638;
constexpr int kSamplers = 8;
constexpr int kTextSendLoopTo = 171;
constexpr int kTextSamplerSelect = 153;

QVNodeManager* mainNodeManager() { return skinNodeManager(); }

// The waveform displays read their deck through an adapter per deck, made when phase 3
// attaches the deck. It lives until the displays are detached (shutdown, before the decks go;
// the render thread has stopped by then).
struct DeckDisplayLink {
  std::unique_ptr<QVDeckDisplayAdapter> adapter;
  CSoundSource* deck = nullptr;
};
// The index is not checked here: callers must pass a deck from 0 to kDecks - 1, as
// deckDisplaySource ensures by its own test.
DeckDisplayLink& deckDisplayLink(int deck) {
  static DeckDisplayLink links[QVAudioEngine::kDecks];
  return links[deck];
}

QVDeckDisplaySource* deckDisplaySource(int deck) {
  if (appState().objects.audioEngine == nullptr || deck < 0 || deck >= QVAudioEngine::kDecks) return nullptr;
  CSoundSource* const player = &appState().objects.audioEngine->deck(deck);
  DeckDisplayLink& link = deckDisplayLink(deck);
  // Displays of one deck share its adapter, and binding again reuses it while the player is the
  // same. A different player replaces the adapter and frees the old one, so each display of that
  // deck must then be attached again.
  if (link.deck != player) {
    link.adapter = std::make_unique<QVDeckDisplayAdapter>(*player, deckFrameSnapshot(deck));
    link.deck = player;
  }
  return link.adapter.get();
}

void fillItems(QVNodeDropDown& dropDown, Items items) {
  char name[kShaderNameBytes + 1] = {};
  switch (items) {
    case Items::None:
      return;
    case Items::SendLoopTo:
      // The heading goes in first, so Sampler n is the nth entry behind it.
      dropDown.addItem(getTextName(kTextSendLoopTo));
      for (int i = 1; i <= kSamplers; ++i) dropDown.addItem(QVString(("Sampler " + std::to_string(i)).c_str()));
      return;
    case Items::VideoEffects:
      for (int i = 0; i < getVideoEffectsTotal(cfg_enable_video_opengl); ++i) {
        getVideoEffectName(cfg_enable_video_opengl, i, name);
        dropDown.addItem(name);
      }
      return;
    case Items::VideoTransitions:
      for (int i = 0; i < getVideoTransitionsTotal(cfg_enable_video_opengl); ++i) {
        getVideoTransitionName(cfg_enable_video_opengl, i, name);
        dropDown.addItem(name);
      }
      return;
    case Items::InternalFx:
      for (InternalFx const& fx : kInternalFx) dropDown.addItem(fx.name);
      return;
    case Items::InternalFxChooser:
      dropDown.addItem("Internal FX");
      return;
    case Items::SamplerBeats:
      // Behind the heading, the nth entry stands for 2 to the power n - 1 beats: the 4th is 8
      // beats.
      dropDown.addItem(getTextName(kTextSamplerSelect));
      for (char const* beats : {"1 beat", "2 beats", "4 beats", "8 beats", "16 beats", "32 beats", "64 beats"}) {
        dropDown.addItem(beats);
      }
      return;
    case Items::SamplerBank:
      for (QVString const& item : samplerBankItems()) dropDown.addItem(item);
      return;
  }
}

void setCaption(QVDrawNode& node, QVString const& text) {
  // The first class that matches takes the text; a node of none of these four classes is left
  // without a caption.
  if (auto* button = dynamic_cast<QVNodeButton*>(&node)) button->setCaption(text);
  else if (auto* label = dynamic_cast<QVNodeText*>(&node)) label->setCaption(text);
  else if (auto* field = dynamic_cast<QVNodeEditText*>(&node)) field->setCaption(text);
  else if (auto* dropDown = dynamic_cast<QVNodeDropDown*>(&node)) dropDown->setCaption(text);
}

void storeHandlers(QVDrawNode& node, Row const& row) {
  for (HandlerStore const& store : row.handlers) {
    // Slot 0 ends the row's list, so usable slots start at 1 and entries behind a 0 are not read.
    if (store.slot == 0) break;
    node.setHandler(store.slot, resolveActionHandler(store.handler).slot);
  }
  if (row.dropHandler != nullptr) node.setDropCallbackUser(resolveActionHandler(row.dropHandler).drop);
  if (row.menuHandler != nullptr) {
    // The browser takes its menu handler when it exists as a node class of its own.
    if (auto* list = dynamic_cast<QVNodePlaylist*>(&node)) {
      list->setMenuCommandHandler(resolveActionHandler(row.menuHandler).menu);
    }
  }
}

void applySettings(QVDrawNode& node, Row const& row, int deck) {
  if (auto* slider = dynamic_cast<QVNodeSliderKnob*>(&node)) {
    // A row may give a range, a position or both. With both they are set in one call; with a range
    // alone the slider's present position is passed back in without notification; with a position
    // alone the range stays as it was.
    if (row.range.isSet() && row.position != kUnset) {
      slider->setMinMaxPos(row.range.min, row.range.max, row.position, row.notifyPosition);
    } else if (row.range.isSet()) {
      slider->setMinMaxPos(row.range.min, row.range.max, slider->GetPos(), false);
    } else if (row.position != kUnset) {
      slider->SetPos(row.position, row.notifyPosition);
    }
    if (row.resetOnDoubleClick != kUnset) slider->setResetOnDoubleClick(true, row.resetOnDoubleClick);
    // Comes after the reset setting, so it wins when a row asks for both.
    if (row.noDoubleClick) {
      slider->setResetOnDoubleClick(false, 0);
      slider->setDoubleClickAllowed(false);
    }
    if (row.emulateButton) slider->setEmulateButton(true);
  }
  if (auto* dropDown = dynamic_cast<QVNodeDropDown*>(&node)) {
    // The list is filled before the selection is made, because the selected entry has to exist by
    // then.
    fillItems(*dropDown, row.items);
    if (row.position != kUnset) dropDown->setSelected(row.position, row.notifyPosition);
  }
  if (auto* display = dynamic_cast<QVNodeSoundDisplay*>(&node)) {
    if (row.zoom > 0) display->setZoom(row.zoom);
    // Without a running engine the source is null, and the display is handed null.
    if (row.attachDeck) display->setCSoundSource(deckDisplaySource(deck));
  }
  if (auto* label = dynamic_cast<QVNodeText*>(&node)) {
    if (row.scrolls) label->setAllowScrolling(1);
  }
  if (row.caption != nullptr) setCaption(node, row.caption);
  // Applied after the literal caption, so the translated text wins when a row has both.
  if (row.captionTextId != kUnset) setCaption(node, getTextName(row.captionTextId));
}

void applySwitch(QVDrawNode& node, Row const& row) {
  auto* button = dynamic_cast<QVNodeButton*>(&node);
  if (button == nullptr) return;
  if (row.switchMode) button->setSwitchMode(true);
  switch (row.switchState) {
    case SwitchState::Untouched:
      return;
    case SwitchState::OffNotify:
      // The handler is told, so that the application's state goes off together with the button.
      // The two cases below only mirror a stored setting and stay silent.
      button->setSwitched(false, true);
      return;
    case SwitchState::CrossfadersLocked:
      button->setSwitched(appState().settings.crossfadersLocked != 0, false);
      return;
    case SwitchState::ShowHintsPreference:
      button->setSwitched(preferenceIsOn("ShowHints"), false);
      return;
  }
}

void bindRow(QVNodeManager& manager, Row const& row, int actionOffset, int deck, int tag) {
  int const action = GetActionIndex(row.action);
  // Tested before the offset is added: an unknown name for sampler index 3 would otherwise turn
  // into action 3 and bind a stranger's node.
  if (action == 0) {
    QVLOG("binding: unknown action '%s'", row.action);
    return;
  }
  QVDrawNode* const node = manager.tableNode(GetActionNodeSlot(action + actionOffset, deck));
  if (node == nullptr) return;  // a kind of control this build does not make yet
  // Set before the steps that may notify, so that a handler called during binding already finds
  // the row's tag. An unset tag keeps the callbackId the node has.
  if (tag != kUnset) node->callbackId = tag;
  if (row.noLearn) node->setCanUseLearn(false);
  // The order decides who hears notifications from the settings. With settings first, this row's
  // handlers are not stored yet and miss them; otherwise they are in place and get called.
  if (row.order == Order::SettingsFirst) {
    applySettings(*node, row, deck);
    storeHandlers(*node, row);
  } else {
    storeHandlers(*node, row);
    applySettings(*node, row, deck);
  }
  // Runs after the handlers are stored in either order, so OffNotify reaches the handlers of this
  // row.
  applySwitch(*node, row);
}

void walk(QVNodeManager& manager, Table const* tables, int count) {
  for (int t = 0; t < count; ++t) {
    Table const& table = tables[t];
    // A sampler row names the first sampler's action; the index 0 to 7 is added to it, so the
    // eight actions must be numbered in sequence. The index also serves as the tag in place of the
    // row's own, and the deck is always 0.
    if (table.scope == Scope::Sampler) {
      for (int i = 0; i < kSamplers; ++i) {
        for (int r = 0; r < table.count; ++r) bindRow(manager, table.rows[r], i, 0, i);
      }
      continue;
    }
    for (int r = 0; r < table.count; ++r) {
      Row const& row = table.rows[r];
      if (table.scope == Scope::Global) {
        bindRow(manager, row, 0, 0, row.tag);
      } else {
        // One row is bound for each deck before the next row starts, so rows can rely on earlier
        // rows being done for both decks.
        for (int deck = 0; deck < QVAudioEngine::kDecks; ++deck) bindRow(manager, row, 0, deck, row.tag);
      }
    }
  }
}

// Buttons show their translated label and hint, label texts only the label, every other
// control only the hint.
void setCaptionsAndHints(QVNodeManager& manager) {
  for (int action = 1; action <= kLastCaptionAction; ++action) {
    int const type = GetActionType(action);
    if (type == kTypeDropzone || type == kTypeFlow) continue;
    // A global action has a single node, found under deck 0.
    int const decks = GetActionGlobal(action) ? 1 : QVAudioEngine::kDecks;
    for (int deck = 0; deck < decks; ++deck) {
      QVDrawNode* const node = manager.tableNode(GetActionNodeSlot(action, deck));
      if (node == nullptr) continue;
      bool const isLabel = type == kTypeTextarea && GetActionSubType(action) == 1;
      if (type == kTypeButton || isLabel) setCaption(*node, getLabelName(action));
      if (!isLabel) node->hint = getHintName(action);
    }
  }
  // The loop above gave these labels their raw text, so this second pass must follow it to replace
  // the placeholder with the deck's letter.
  int const labelDeck = GetActionIndex("label_deck");
  for (int deck = 0; deck < QVAudioEngine::kDecks; ++deck) {
    QVDrawNode* const node = manager.tableNode(GetActionNodeSlot(labelDeck, deck));
    if (node != nullptr) setCaption(*node, formatDeckLabel(getLabelName(labelDeck), deck));
  }
}

}  // namespace

// Puts the deck's letter in place of the first %s or %c: "Deck %s" with deck 1 becomes "Deck B".
// Later placeholders stay as they are.
QVString formatDeckLabel(QVString const& label, int deck) {
  std::u16string text = label.utf16();
  // Written as i + 1 < size so that empty text cannot wrap the unsigned size below zero, and a %
  // at the very end is not read past.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'%') continue;
    if (text[i + 1] == u'%') {
      // Skips the second sign too, so that "%%s" is not taken for a placeholder.
      ++i;  // a literal percent sign stays two characters, as written
    } else if (text[i + 1] == u's' || text[i + 1] == u'c') {
      text.replace(i, 2, 1, static_cast<char16_t>(u'A' + deck));
      break;
    }
  }
  return QVString::fromUtf16(std::move(text));
}

void bindActionsPhase1(QVNodeManager& manager) {
  // A new skin's key knobs stand at 0: the key stepper steps from there.
  resetKeyKnobs();
  walk(manager, kPhase1Tables, kPhase1TableCount);
  // Follows the walk, so on buttons and label texts the translated label replaces a caption from a
  // phase 1 row. Captions in phase 2 and 3 rows are set later and stand.
  setCaptionsAndHints(manager);
  // Keys no focused control takes: the fixed keys and the keyboard shortcuts.
  manager.setDefaultKeyHandler(&FOnCharDefaultHandler);
}

void bindActionsPhase2(QVNodeManager& manager) { walk(manager, kPhase2Tables, kPhase2TableCount); }

void bindActionsPhase3(QVNodeManager& manager) { walk(manager, kPhase3Tables, kPhase3TableCount); }

void detachDeckDisplays(QVNodeManager& manager) {
  for (char const* action : {"sd_deck", "sd_deck_alt"}) {
    for (int deck = 0; deck < QVAudioEngine::kDecks; ++deck) {
      // A slot without a node gives null, which the cast passes on, so absent displays need no
      // test of their own.
      auto* display = dynamic_cast<QVNodeSoundDisplay*>(manager.tableNode(GetActionNodeSlot(GetActionIndex(action), deck)));
      if (display != nullptr) display->setCSoundSource(nullptr);
    }
  }
  // Only after the displays have let go: resetting a link frees its adapter, and a display still
  // pointing at it would read freed memory.
  for (int deck = 0; deck < QVAudioEngine::kDecks; ++deck) deckDisplayLink(deck) = DeckDisplayLink();
}

// The forms without an argument work on the current skin's node manager and do nothing when there
// is none.
void detachDeckDisplays() {
  if (QVNodeManager* manager = mainNodeManager()) detachDeckDisplays(*manager);
}

void bindActionsPhase1() {
  if (QVNodeManager* manager = mainNodeManager()) bindActionsPhase1(*manager);
}
void bindActionsPhase2() {
  if (QVNodeManager* manager = mainNodeManager()) bindActionsPhase2(*manager);
}
void bindActionsPhase3() {
  if (QVNodeManager* manager = mainNodeManager()) bindActionsPhase3(*manager);
}
