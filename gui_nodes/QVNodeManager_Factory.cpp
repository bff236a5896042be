// The class of node each skin element tag makes. Control classes join the switch as they
// come; a tag without a class yet (and "none", "dropzone", "flow", "unknown") makes no node,
// so the skin places nothing for it.
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeBeatDiff.h"
#include "gui_nodes/QVNodeJogWheel.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlayLive.h"
#include "gui_nodes/QVNodeRoundedProgress.h"
#include "gui_nodes/QVNodeSequencerPos.h"
#include "gui_nodes/QVNodeSoundDisplay.h"
#include "gui_nodes/QVNodeVUMeter.h"
#include "gui_nodes/QVNodeWaveform.h"

namespace {

constexpr int kTagVUMeter = 11;
constexpr int kTagSoundDisplay = 12;
constexpr int kTagRoundedProgress = 14;
constexpr int kTagPlayLive = 15;
constexpr int kTagWheel = 16;
constexpr int kTagBeatDiff = 18;
constexpr int kTagSeqPos = 21;
constexpr int kTagWaveform = 23;
constexpr int kTagGroup = 25;

QVDrawNode* builtInNode(QVNodeManager* manager, int tag, int id, int deck, float scale) {
  switch (tag) {
    case kTagGroup:
      return new QVDrawNode(manager, nullptr, scale, id, deck, -1);
    case kTagVUMeter: return new QVNodeVUMeter(manager, scale, id, deck, -1);
    case kTagSoundDisplay: return new QVNodeSoundDisplay(manager, scale, id, deck, -1);
    case kTagRoundedProgress: return new QVNodeRoundedProgress(manager, scale, id, deck, -1);
    case kTagPlayLive: return new QVNodePlayLive(manager, scale, id, deck, -1);
    case kTagWheel: return new QVNodeJogWheel(manager, scale, id, deck, -1);
    case kTagBeatDiff: return new QVNodeBeatDiff(manager, scale, id, deck, -1);
    case kTagSeqPos: return new QVNodeSequencerPos(manager, scale, id, deck, -1);
    case kTagWaveform: return new QVNodeWaveform(manager, scale, id, deck, -1);
    default:
      return nullptr;
  }
}

}  // namespace

QVDrawNode* QVNodeManager::createNodeType(int tag, int id, int deck, bool custom) {
  TNodeFactory const factory = nodeFactory_ != nullptr ? nodeFactory_ : builtInNode;
  QVDrawNode* node = factory(this, tag, id, deck, scale_);
  if (node == nullptr) return nullptr;
  node->isCustom = custom;
  node->type = tag;
  return node;
}
