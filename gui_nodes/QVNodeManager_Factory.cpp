// The class of node each skin element tag makes. Control classes join the switch as they
// come; a tag without a class yet (and "none", "dropzone", "flow", "unknown") makes no node,
// so the skin places nothing for it.
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeBackImage.h"
#include "gui_nodes/QVNodeBackSolid.h"
#include "gui_nodes/QVNodeBeatDiff.h"
#include "gui_nodes/QVNodeBeatPos.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeCFCurve.h"
#include "gui_nodes/QVNodeDropDown.h"
#include "gui_nodes/QVNodeEditText.h"
#include "gui_nodes/QVNodeGrid.h"
#include "gui_nodes/QVNodeJogWheel.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlayLive.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/QVNodeRoundedProgress.h"
#include "gui_nodes/QVNodeSequencerPos.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeSoundDisplay.h"
#include "gui_nodes/QVNodeText.h"
#include "gui_nodes/QVNodeVUMeter.h"
#include "gui_nodes/QVNodeVideo.h"
#include "gui_nodes/QVNodeWaveform.h"
#include "gui_nodes/QVNodeXYPad.h"

namespace {

// These numbers are matched by the switch below. Values with no constant, such as 6, 8 and 20, end
// in its default branch. The layout loader keeps its own copies of four of them (button 1, image
// 4, grid 24, group 25), so a change here must be made there too.
constexpr int kTagButton = 1;
constexpr int kTagSlider = 2;
constexpr int kTagText = 3;
constexpr int kTagImage = 4;
constexpr int kTagBackSolid = 5;
constexpr int kTagDropDown = 7;
constexpr int kTagList = 9;
constexpr int kTagEditText = 10;
constexpr int kTagVUMeter = 11;
constexpr int kTagSoundDisplay = 12;
constexpr int kTagXYPad = 13;
constexpr int kTagRoundedProgress = 14;
constexpr int kTagPlayLive = 15;
constexpr int kTagWheel = 16;
constexpr int kTagBeatPos = 17;
constexpr int kTagBeatDiff = 18;
constexpr int kTagVideo = 19;
constexpr int kTagSeqPos = 21;
constexpr int kTagCFCurve = 22;
constexpr int kTagWaveform = 23;
constexpr int kTagGrid = 24;
constexpr int kTagGroup = 25;

// Serves the classes whose constructor takes a parent as second argument. The parent is null, so a
// new node hangs nowhere in the tree until the loader calls reparent. The order differs from the
// constructor's: scale comes last here but before id there, and a mix-up would compile because int
// and float convert silently.
template <typename Node>
QVDrawNode* make(QVNodeManager* manager, int id, int deck, float scale) {
  return new Node(manager, nullptr, scale, id, deck, -1);
}

// Has the signature of TNodeFactory, so createNodeType can call it through the same pointer as a
// replacement factory.
QVDrawNode* builtInNode(QVNodeManager* manager, int tag, int id, int deck, float scale) {
  switch (tag) {
    case kTagButton:
      return make<QVNodeButton>(manager, id, deck, scale);
    case kTagSlider:
      return make<QVNodeSliderKnob>(manager, id, deck, scale);
    case kTagImage:
      return make<QVNodeBackImage>(manager, id, deck, scale);
    case kTagEditText:
      return make<QVNodeEditText>(manager, id, deck, scale);
    case kTagText:
      return make<QVNodeText>(manager, id, deck, scale);
    case kTagBackSolid:
      return make<QVNodeBackSolid>(manager, id, deck, scale);
    case kTagDropDown:
      return make<QVNodeDropDown>(manager, id, deck, scale);
    case kTagXYPad:
      return make<QVNodeXYPad>(manager, id, deck, scale);
    case kTagBeatPos:
      return make<QVNodeBeatPos>(manager, id, deck, scale);
    case kTagCFCurve:
      return make<QVNodeCFCurve>(manager, id, deck, scale);
    case kTagGrid:
      return make<QVNodeGrid>(manager, id, deck, scale);
    // A group needs no class of its own: a plain node serves as the container that placeElements
    // fills with the element's children.
    case kTagGroup:
      return make<QVDrawNode>(manager, id, deck, scale);
    case kTagVUMeter:
      // This constructor has no parent parameter, so make cannot build it; the same holds for the
      // other direct uses of new below.
      return new QVNodeVUMeter(manager, scale, id, deck, -1);
    case kTagSoundDisplay:
      return new QVNodeSoundDisplay(manager, scale, id, deck, -1);
    case kTagRoundedProgress:
      return new QVNodeRoundedProgress(manager, scale, id, deck, -1);
    case kTagPlayLive:
      return new QVNodePlayLive(manager, scale, id, deck, -1);
    case kTagWheel:
      return new QVNodeJogWheel(manager, scale, id, deck, -1);
    case kTagBeatDiff:
      return new QVNodeBeatDiff(manager, scale, id, deck, -1);
    case kTagSeqPos:
      return new QVNodeSequencerPos(manager, scale, id, deck, -1);
    case kTagWaveform:
      return new QVNodeWaveform(manager, scale, id, deck, -1);
    case kTagVideo:
      return make<QVNodeVideo>(manager, id, deck, scale);
    case kTagList:
      return make<QVNodePlaylist>(manager, id, deck, scale);
    // Null is an ordinary answer. The table loop logs it and leaves the slot empty, and the
    // placing code skips the element.
    default:
      return nullptr;
  }
}

}  // namespace

// Sets isCustom and type after construction, so a node's constructor cannot depend on the values
// given here.
QVDrawNode* QVNodeManager::createNodeType(int tag, int id, int deck, bool custom) {
  // A factory that is set replaces the built-in one entirely: when it returns null for a tag, the
  // built-in switch is not tried.
  TNodeFactory const factory = nodeFactory_ != nullptr ? nodeFactory_ : builtInNode;
  QVDrawNode* node = factory(this, tag, id, deck, scale_);
  if (node == nullptr) return nullptr;
  node->isCustom = custom;
  node->type = tag;
  return node;
}
