// QVNodeManager: owns every skin node and holds the state nodes consult while taking events
// (learn mode and its target). A node registers itself here when it is made and leaves when
// it is deleted; the manager deletes whatever is left when it goes. Main thread, except that
// the render thread reads nodes under the manager's lock while rendering.
#pragma once

#include <vector>

class QVDrawNode;

class QVNodeManager {
 public:
  QVNodeManager() = default;
  ~QVNodeManager();
  QVNodeManager(QVNodeManager const&) = delete;
  QVNodeManager& operator=(QVNodeManager const&) = delete;

  // Called by QVDrawNode's constructor and destructor.
  void adoptNode(QVDrawNode* node);
  void forgetNode(QVDrawNode* node);
  int nodeCount() const { return static_cast<int>(nodes_.size()); }

  void setLearnMode(bool on) { learnMode_ = on; }
  bool isLearnMode() const { return learnMode_; }
  void setLearnTarget(QVDrawNode* node) { learnTarget_ = node; }
  QVDrawNode* learnTarget() const { return learnTarget_; }

 private:
  std::vector<QVDrawNode*> nodes_;
  bool learnMode_ = false;
  QVDrawNode* learnTarget_ = nullptr;
};
