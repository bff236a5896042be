// QVDrawNode: the base of every element of the skin, and itself the "group" container. A
// node is a rectangle in skin pixels with a place in the tree, shown and enabled states, the
// origins of its sprites in the skin image, a hint, keyboard and MIDI shortcuts, an optional
// offscreen drawing turned into a texture, the 13 handler slots, and one event entry
// (executeActionInternal) that applies learn mode and double-click detection before the
// class's own executeAction.
//
// Threads: events, handler calls and state setters run on the main thread; render, texture
// and drawing work on the render thread under the manager's lock. A node has no lock.
//
// Ownership: the manager owns and deletes every node. A node never deletes another node: its
// destructor takes it out of its parent's list and leaves its children parentless, so nodes
// may be deleted in any order. The node owns its texture, drawing and double-click timer.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "common/QVHighPrecisionTimeCounter.h"
#include "common/QVString.h"
#include "gui_nodes/QVNodeHandler.h"

class CQVParameterList;
class QVDrawContext;
class QVNodeManager;
class QVTexture;
struct TQVDragDropData;

// Event codes: the first argument of executeAction.
enum QVNodeEvent {
  kNodeButtonDown = 0,
  kNodeButtonUp = 1,
  kNodeDoubleClick = 2,
  kNodeCursorEnters = 3,
  kNodeCursorLeaves = 4,
  kNodeCursorMoves = 5,
  kNodeWheelVertical = 6,
  kNodeWheelHorizontal = 7,
  kNodeKey = 10,
  kNodeMidi = 11,
  kNodeShortcut = 12,
  kNodeFocusGained = 13,
  kNodeFocusLost = 14,
  kNodeDragEnters = 15,
  kNodeDragLeaves = 16,
};

using TNodeDropFunc = bool (*)(QVDrawNode* node, TQVDragDropData* data, float x, float y, bool queryOnly);

class QVDrawNode {
 public:
  static constexpr int kMaxShortcutsKB = 8;
  // A second left press counts as a double-click when it follows the first by more than the
  // lower and at most the upper bound; closer presses are bounces of one click.
  static constexpr int64_t kDoubleClickMinMs = 100;
  static constexpr int64_t kDoubleClickMaxMs = 500;

  QVDrawNode(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);
  virtual ~QVDrawNode();
  QVDrawNode(QVDrawNode const&) = delete;
  QVDrawNode& operator=(QVDrawNode const&) = delete;

  // Tree.
  void addChild(QVDrawNode* child);
  void removeAllChildren(bool detach);
  virtual void reparent(QVDrawNode* newParent);
  void sortByZOrder();
  static bool compare_ZOrder(QVDrawNode const* a, QVDrawNode const* b) { return a->zorder < b->zorder; }
  std::vector<QVDrawNode*> const& getChildren() const { return children; }
  QVDrawNode* getParent() const { return parent; }

  // State.
  virtual void setScale(float newScale, bool recurse);
  virtual void refreshCoordinates(CQVParameterList* attributes);
  virtual void show(int value, bool recurse);
  virtual void enable(int value, bool recurse);
  bool getIsShownAndTestParentsToo() const;
  bool getIsNodeOrAnyOfItsParentsHidden() const { return !getIsShownAndTestParentsToo(); }

  // Drawing (render thread).
  virtual void render(double dt);
  virtual void destroyTexture();
  virtual void createDrawContext(int w, int h);
  virtual void updateTextureFromDrawContext();
  // Releases the textures of this node and of every node below it, then the shared skin
  // texture; run on the render thread when the window closes.
  void destroyAllGraphicsResources();

  // Events.
  virtual bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1,
                             int i2, int i3, wchar_t character, int last);
  bool executeActionInternal(int code, int value, float x, float y, int button, int key, int modifiers, int i1,
                             int i2, int i3, wchar_t character, int last);
  void setDoubleClickAllowed(bool allowed);
  virtual bool canHaveKBFocus() { return false; }
  virtual bool canPassUntreatedKBEvents() { return true; }
  virtual void setCanUseLearn(bool on) { canUseLearn = on; }
  virtual bool getCanUseLearn() { return canUseLearn; }

  // Drag and drop.
  void setDropCallbackUser(TNodeDropFunc fn) { dropCallbackUser = fn; }
  TNodeDropFunc getDropCallbackUser() const { return dropCallbackUser; }
  virtual bool dropCallback(TQVDragDropData* data, float x, float y, bool queryOnly);
  virtual bool internalDropCallback(TQVDragDropData* data, float x, float y, bool queryOnly);

  // Input (QVDrawNode_Input.cpp). startDrag forwards to the manager; false without one.
  bool startDrag(TQVDragDropData const& data);
  bool isCoordinateInside(float x, float y) const;

  // Shortcuts.
  int getTotalShortcutsKB() const { return totalShortcutsKB; }
  int getTotalShortcutsMIDI() const { return totalShortcutsMIDI; }
  void setKBShortcut(int slot, int key, int modifiers);
  void getKBShortcut(int slot, int& key, int& modifiers) const;
  void setMIDIShortcut(int channel, bool isKey, int number, bool toggle);
  void getMIDIShortcut(int& channel, bool& isKey, int& number, bool& toggle) const;
  void runKBShortcut(int slot);

  // Handler slots, numbered 1..kNodeHandlerSlots; an out-of-range number reads an empty slot
  // and stores nothing.
  void setHandler(int slot, QVNodeHandler handler);
  QVNodeHandler const& handler(int slot) const;

  // The texture of the current skin image, shared by every node for sprites (render thread).
  static QVTexture* mainTexture;

  QVString name;
  QVString hint;
  QVString shortcutsHint;
  int stillOver = 0;
  bool isCustom = false;
  int type = -1;
  QVNodeManager* manager;
  QVDrawNode* parent = nullptr;
  int callbackId;
  int id;
  int deck;
  // Shown, pressed and hovered change on events (main thread) while the render thread draws
  // by them each frame.
  std::atomic<int> shown{0};
  int enabled = 1;
  int hiddenAttribute = 0;
  int disabledAttribute = 0;
  std::atomic<int> pressed[3] = {0, 0, 0};
  std::atomic<int> hovered{0};
  bool textureDestroyed = false;
  QVTexture* texture = nullptr;
  QVDrawContext* drawContext = nullptr;
  int drawContextWidth = -1;
  int drawContextHeight = -1;
  int zorder = 0;
  float posX = 0, posY = 0, width = 128, height = 128;
  float scale;
  float upX = 0, upY = 0, overX = 0, overY = 0, downX = 0, downY = 0;
  float selX = 0, selY = 0, overSelX = 0, overSelY = 0, downSelX = 0, downSelY = 0;
  float maskX = -1, maskY = -1;
  bool doubleClickAllowed = false;
  bool canUseLearn = false;
  int totalShortcutsKB = 0;
  int totalShortcutsMIDI = 0;
  int midiChannel = 0;
  int midiNumber = -1;
  bool midiIsKey = false;
  bool midiToggle = false;
  std::array<int, kMaxShortcutsKB> kbKeys;
  std::array<int, kMaxShortcutsKB> kbModifiers;

 protected:
  void updateShortcutsString();

  std::vector<QVDrawNode*> children;
  std::unique_ptr<QVHighPrecisionTimeCounter> doubleClickTimer;
  TNodeDropFunc dropCallbackUser = nullptr;

 private:
  void removeChild(QVDrawNode* child);
  void readSpriteOrigins(CQVParameterList& attributes);
  bool swallowedByLearnMode(int code);
  bool isDoubleClick(int code, int button);

  std::array<QVNodeHandler, kNodeHandlerSlots> handlers_;
};
