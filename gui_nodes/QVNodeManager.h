// QVNodeManager: owns every skin node and holds the state nodes consult while taking events
// (learn mode and its target). A node registers itself here when it is made and leaves when
// it is deleted; the manager deletes whatever is left when it goes. Main thread, except that
// the render thread reads nodes under the manager's lock while rendering.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/QVCriticalSection.h"
#include "common/QVString.h"
#include "gui/QVToolkitServices.h"
#include "gui_nodes/QVDragDropData.h"
#include "gui_nodes/QVNodeHandler.h"
#include "gui_nodes/QVSkinImage.h"
#include "gui_nodes/QVSkinScriptHooks.h"

class CQVParameterList;
class QVDrawNode;
class QVNodeHint;
class QVSkinScriptText;
struct _xmlNode;

class QVNodeManager {
 public:
  QVNodeManager() = default;
  ~QVNodeManager();
  QVNodeManager(QVNodeManager const&) = delete;
  QVNodeManager& operator=(QVNodeManager const&) = delete;

  // The current skin picture, read by nodes that paint parts of it into their canvases.
  QVSkinImage const& skinImage() const { return skinImage_; }

  // Called by QVDrawNode's constructor and destructor.
  void adoptNode(QVDrawNode* node);
  void forgetNode(QVDrawNode* node);
  int nodeCount() const { return static_cast<int>(nodes_.size()); }

  void setLearnMode(bool on) { learnMode_ = on; }
  bool isLearnMode() const { return learnMode_; }
  void setLearnTarget(QVDrawNode* node) { learnTarget_ = node; }
  QVDrawNode* learnTarget() const { return learnTarget_; }

  // --- Skin layout: the node table, loading a skin's layout and picture, drawing it ---
  // (QVNodeManager_Layout.cpp, QVNodeManager_Factory.cpp, QVNodeManager_Render.cpp)
  // Makes a node of the class for a skin element tag; null for a tag without a class.
  using TNodeFactory = QVDrawNode* (*)(QVNodeManager* manager, int tag, int id, int deck, float scale);
  // Replaces the built-in factory (tests stand in for control classes not present).
  void setNodeFactory(TNodeFactory factory) { nodeFactory_ = factory; }
  void setSkinScriptHooks(QVSkinScriptHooks hooks) { scriptHooks_ = std::move(hooks); }
  // Makes the root and one table node per action (and deck); once, before the first skin.
  void initializeAllNodes();
  // Any thread; holds the lock while the tree changes, so a frame never sees half a skin.
  // False, with lastSkinError() naming the file, when the layout or picture is refused; the
  // running skin is then untouched.
  bool loadSkin(QVString const& layoutPath, QVString const& imagePath, int skinWidth, int skinHeight);
  std::string lastSkinError() const;
  void setNewWindowSize(int w, int h);
  void setScale(float newScale);  // under the lock, in a skin load
  void render(double dt);  // render thread
  void releaseSkinTextures();  // render thread, before its context goes
  // Any thread: runs `use` on the custom node named `name` (numbered `id` when id >= 0) and
  // says whether there was one. A skin reload meanwhile takes the node out of the skin but
  // deletes it only once no `use` is running: the way scripts reach custom nodes, since a
  // script may run on another thread than the one reloading.
  bool withExtraNode(QVString const& name, int id, std::function<void(QVDrawNode&)> const& use);
  // The node itself, valid until the next skin load: for the thread that loads skins.
  QVDrawNode* getExtraNode(QVString const& name, int id) const;
  void destroyAllExtraNodes();
  QVDrawNode* tableNode(int slot) const;
  QVDrawNode* getRootNode() const { return rootNode_; }
  // For the thread that loads skins; others ask skinSize.
  int getScreenWidth() const { return screenWidth_; }
  int getScreenHeight() const { return screenHeight_; }
  // Any thread: width and height of one skin, never one from a skin being loaded meanwhile.
  std::pair<int, int> skinSize() const;
  float getRatioX() const { return ratioX_; }
  float getRatioY() const { return ratioY_; }
  float getScale() const { return scale_; }
  float getHintFontSize() const { return hintFontSize_; }
  bool getHighlightAllControls() const { return highlightAllControls_; }
  bool getDontUsePercentOnPitch() const { return dontUsePercentOnPitch_; }
  bool isSkinLoaded() const { return skinLoaded_; }
  // Any thread: how many skins have been loaded so far.
  uint64_t skinLoadCount() const { return skinLoads_.load(std::memory_order_acquire); }
  void setRetinaAvailable(bool on) { retinaAvailable_ = on; }
  void callSkinScript(std::string const& function, int a, int b, int c);

 private:
  // Skin layout helpers.
  struct LayoutPass;
  void clearPlacement();
  void placeElements(_xmlNode* first, QVDrawNode* container, LayoutPass& pass);
  void placeElement(_xmlNode* element, QVDrawNode* container, LayoutPass& pass);
  void readElementAttributes(_xmlNode* element, CQVParameterList& attributes) const;
  bool passesFilters(CQVParameterList& attributes) const;
  void placeCustomNode(_xmlNode* element, int tag, std::string const& name, QVDrawNode* container,
                       CQVParameterList& attributes, LayoutPass& pass);
  void appendControlScript(QVDrawNode* node, int tag, std::string const& name, _xmlNode* element,
                           QVSkinScriptText& script);
  bool openLayout(std::string const& path, LayoutPass& pass);
  bool loadPicture(std::string const& imagePath, bool& highResolution);
  void readRootAttributes(LayoutPass& pass, int skinWidth, int skinHeight);
  void placeWindows(LayoutPass& pass);
  void failLoad(std::string message);
  QVDrawNode* findExtraNode(QVString const& name, int id) const;  // under extraNodesLock_
  QVDrawNode* createNodeType(int tag, int id, int deck, bool custom);

  std::vector<QVDrawNode*> table_;
  // Its own lock, not lock_: a lookup may come from a handler that runs while lock_ is held.
  mutable std::mutex extraNodesLock_;
  std::vector<QVDrawNode*> extraNodes_;
  // Under extraNodesLock_: the withExtraNode calls running, and the custom nodes of earlier
  // skins kept for them (deleted by the first reload that finds no call running).
  int extraNodeUsers_ = 0;
  std::vector<QVDrawNode*> retiredExtraNodes_;
  QVDrawNode* rootNode_ = nullptr;
  TNodeFactory nodeFactory_ = nullptr;
  QVSkinScriptHooks scriptHooks_;
  QVSkinImage skinImage_;
  mutable QVCriticalSection lock_;
  std::string lastSkinError_;
  int lastCustomId_ = -1;
  int screenWidth_ = 800;
  int screenHeight_ = 600;
  float ratioX_ = 1.0f;
  float ratioY_ = 1.0f;
  float scale_ = 1.0f;
  float hintFontSize_ = 10.0f;
  bool resizing_ = false;
  double resizeRatio_ = 1.0;
  float displayAspectRatio_ = 0.0f;
  bool highlightAllControls_ = false;
  bool dontUsePercentOnPitch_ = false;
  std::atomic<bool> retinaAvailable_{false};
  bool skinLoaded_ = false;
  std::atomic<uint64_t> skinLoads_{0};

  std::vector<QVDrawNode*> nodes_;
  // Switched and aimed on the main thread, read by the render thread's outlines.
  std::atomic<bool> learnMode_{false};
  std::atomic<QVDrawNode*> learnTarget_{nullptr};

  // --- Input routing, focus, hints, drag and drop (QVNodeManager_Input.cpp) ---
 public:
  // Window codes of actionRouteMouse, beside the node event codes 0, 1, 5, 6 and 7.
  static constexpr int kWindowEntered = -101;
  static constexpr int kWindowLeft = -102;
  static constexpr int kCaptureLost = -103;
  static constexpr int kStopDrag = -104;

  // The tree that receives input, the hint node (both owned like every node), the toolkit.
  void setInputRoot(QVDrawNode* root) { inputRoot_ = root; }
  void setHintNode(QVNodeHint* hint) { hintNode_ = hint; }
  QVNodeHint* getHintNode() const { return hintNode_; }
  void setToolkitServices(QVToolkitServices* toolkit) { toolkit_ = toolkit; }
  // The skin's size in skin pixels, and skin pixels per window pixel.
  void setSkinSize(float w, float h);
  void setWindowRatios(float ratioX, float ratioY);
  float getWindowRatioX() const { return windowRatioX_; }
  float getWindowRatioY() const { return windowRatioY_; }
  // Frame 0 of the skin image for hit masks: R, G, B, A rows when hasAlpha, else packed
  // R, G, B, copied; null turns masks off. A skin load replaces it with its own picture.
  void setSkinMask(unsigned char const* pixels, int w, int h, bool hasAlpha);
  // The mask value of a picture pixel (0 outside the picture or without one).
  int getPixelMask(int px, int py) const;
  void setShowHints(bool on) { showHints_ = on; }
  void setDefaultKeyHandler(TNodeKeyFunc fn) { defaultKeyHandler_ = fn; }

  void actionRouteMouse(int code, float x, float y, int button, int captureFlag, float wheel, int modifiers);
  bool actionRouteKeyboard(int key, int modifiers);
  QVDrawNode* traverseClick(QVDrawNode* node, float x, float y) const;
  void changeKBFocusToNode(QVDrawNode* node);
  QVDrawNode* getKBFocusNode() const { return kbFocusNode_; }
  QVDrawNode* getCapturedNode() const { return capturedNode_; }
  std::vector<QVDrawNode*> const& getOverNodes() const { return overNodes_; }
  void showHint(QVDrawNode* node, float x, float y);
  bool startDrag(TQVDragDropData const& data);
  void stopDragging();
  bool isDragging() const { return dragging_; }
  void changeCursor(QVCursorType type);
  QVCursorType getCurrentCursor() const { return currentCursor_; }
  // A skin load: hover, capture, drag and focus are forgotten, and an event in progress does
  // no more focus or hint work.
  void skinReloaded();

 private:
  void forgetInputNode(QVDrawNode* node);
  bool isLive(QVDrawNode const* node) const;
  void deliver(QVDrawNode* node, int code, float x, float y, int button, float wheel, int modifiers);
  void routeCaptured(int code, float x, float y, int button, float wheel, int modifiers);
  void routeDragOver(float x, float y, int button, int modifiers);
  void dropAt(float x, float y);
  void routeToNodeUnderCursor(int code, float x, float y, int button, int captureFlag, float wheel, int modifiers,
                              bool deliverEvent);
  void sendMouseLeaveEventsToAllOverControls(bool staleOnly, bool releaseAll, float x, float y, int button,
                                             int modifiers);
  void leaveNode(QVDrawNode* node, bool releaseAll, float x, float y, int button, int modifiers);
  void hideHint();

  QVDrawNode* inputRoot_ = nullptr;
  QVNodeHint* hintNode_ = nullptr;
  QVToolkitServices* toolkit_ = nullptr;
  float skinWidth_ = 0, skinHeight_ = 0;
  float windowRatioX_ = 1, windowRatioY_ = 1;
  // The hit mask, replaced by a skin load on whichever thread loads it while the main thread
  // routes: the pixels are shared, and the fields are swapped and read under maskLock_.
  struct HitMask {
    std::shared_ptr<unsigned char const[]> pixels;
    int width = 0, height = 0;
    bool hasAlpha = false;
    float picturePerSkinPixel = 1.0f;  // 2 for a doubled picture
  };
  void useSkinImageAsMask();  // under the lock, in a skin load
  HitMask hitMask() const;
  static int pixelMask(HitMask const& mask, int px, int py);
  mutable std::mutex maskLock_;
  HitMask mask_;
  bool showHints_ = true;
  TNodeKeyFunc defaultKeyHandler_ = nullptr;
  std::vector<QVDrawNode*> overNodes_;
  QVDrawNode* capturedNode_ = nullptr;
  QVDrawNode* kbFocusNode_ = nullptr;
  QVDrawNode* dragOverNode_ = nullptr;
  bool dragging_ = false;
  TQVDragDropData dragData_;
  QVCursorType currentCursor_ = kCursorDefault;
  bool protectReentrant_ = false;
  bool skinReloadedInEvent_ = false;

  // --- Outlines in highlight and learn modes, full screen from the root (QVNodeManager_Outlines.cpp) ---
 public:
  using TOutlineSink = void (*)(float x1, float y1, float x2, float y2);
  static constexpr int kSkinGroupTag = 25;
  // The edges of `node` (top, right, bottom, left) and, unless thisNodeOnly, of the shown
  // nodes below it in list order. In learn mode only nodes that can learn are outlined, and
  // below a node that cannot learn only a group or the root is looked into.
  void traverseBorderDraw(QVDrawNode* node, bool learnOnly, bool thisNodeOnly, TOutlineSink sink) const;
  // The window's full-screen switch, set by the main frame; a double-click on the top strip
  // of the skin (y 49 and above) flips it.
  void setFullScreenToggle(std::function<void()> toggle) { fullScreenToggle_ = std::move(toggle); }
  void toggleFullScreenMode();
  static void onDoubleClickRootNode(int value, int x, int y, int button, int callbackId, int deck, QVDrawNode* node);

 private:
  void drawOutlines();  // render thread, under the lock
  std::function<void()> fullScreenToggle_;
};
