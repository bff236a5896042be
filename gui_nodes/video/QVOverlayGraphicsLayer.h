// QVOverlayGraphicsLayer: one set of overlay items drawn over the video output. The main
// thread builds the set item by item and commits it whole; the render thread picks the
// committed set up at its next video pass, frees the set it showed before (textures, clip
// players), and draws the new one into every mix the video passes make, later items over
// earlier ones (a set that moves makes them make one every pass).
//
// Hand-over: the committed list waits in one atomic pointer that each side exchanges. The
// video passes run only while the video canvas draws, so a set may wait a long time; a newer
// commit replaces it (the main thread frees it: it was never drawn), so the output always
// shows the last set committed and a commit never waits or drops the newest items.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "gui_nodes/video/QVOverlayItem.h"
#include "gui_nodes/video/QVOverlayItemSink.h"

class QVOverlayGraphicsLayer : public QVOverlayItemSink {
 public:
  static constexpr float kMargin = 0.02f;
  static constexpr float kVideoDurationMs = 2147483648.0f;
  using ItemRenderCallback = void (*)(TOverlayItem* item, TOverlayPage const* page, int opengl, float width,
                                      float height, double dt, int skipUpdate, int skipDraw, void* userData);
  // What a layer needs to make a video item's player (tests give a player without a worker).
  using ClipPlayerFactory = std::unique_ptr<QVVideoSimpleRenderer> (*)();

  QVOverlayGraphicsLayer(ItemRenderCallback callback, void* userData);
  ~QVOverlayGraphicsLayer() override;

  // Main thread. False, adding nothing, for an empty text or a file that does not exist.
  bool addItemText(std::string const& text, float x, float y, float w, float h, int fontSize,
                   std::string const& fontName, float r, float g, float b, float opacity, float rotation, int style,
                   int align) override;
  bool addItemImageOrVideo(std::string const& path, float x, float y, float w, float h, float opacity, float rotation,
                           int align) override;
  // Always true: the set replaces any set the render thread has not taken yet.
  bool commitChanges();
  void clearItems();
  void setVisible(bool visible) { visible_.store(visible); }
  void setClipPlayerFactory(ClipPlayerFactory factory) { clipPlayers_ = factory; }
  int buildingCount() const { return static_cast<int>(building_.size()); }

  // Render thread. Every video pass steps the layer, which takes a committed set; a pass that
  // draws nothing (the video pass of a still picture) only picks it up, and tells whether
  // what the layer shows changed since it was last drawn (a new set, shown or hidden).
  void updateFromRenderThread(double dt, int opengl, float width, float height, int skipUpdate, int skipDraw);
  bool pickUp();
  // Render thread: whether drawing the layer again would draw what it drew last.
  bool isStill() const;
  int shownCount() const { return static_cast<int>(shown_.size()); }
  // When the video canvas releases its GL state: the shown items go with it.
  void releaseShownItems() { freeAll(shown_); }

  // Places an item by its alignment: its centre as fractions of the output, y up.
  static void alignOverlayItem(TOverlayItem& item, float outputAspect, float margin);

 private:
  static void freeAll(std::vector<TOverlayItem>& items);

  std::atomic<bool> visible_{true};
  ItemRenderCallback callback_;
  void* userData_;
  ClipPlayerFactory clipPlayers_;
  std::vector<TOverlayItem> building_;  // main thread
  std::vector<TOverlayItem> shown_;     // render thread
  bool drawnVisible_ = false;           // render thread
  std::atomic<std::vector<TOverlayItem>*> pending_{nullptr};  // committed, not yet taken
};
