// QVTableView: the scrolling list widget inside the library views. A delegate (the owning
// node) answers how many rows there are, how tall each is, and paints a row on request; the
// table decides which rows are visible, keeps one canvas and one texture per visible row,
// draws them every frame, turns pointer input into kinetic scrolling, clicks and swipes, and
// draws two thin scroll bars that fade in while the pointer is over it.
//
// Threads: render, destroyTextures and updateArtworkForRow run on the render thread, which
// owns the textures; pointer input comes from the owner's event path. The table has no lock
// of its own: an owner that feeds it from two threads serialises the two paths itself.
//
// Sizes and coordinates are logical skin pixels; the scale factor is applied only when
// canvases and textures are made and filled.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "common/QVScroller.h"
#include "common/QVString.h"
#include "gui_nodes/QVTableViewDelegate.h"
#include "gui_nodes/QVTableViewRow.h"

class QVTableView {
 public:
  static constexpr int kBarThickness = 16;

  QVTableView(int width, int height, QVTableViewDelegate* delegate, float scale);
  virtual ~QVTableView();
  QVTableView(QVTableView const&) = delete;
  QVTableView& operator=(QVTableView const&) = delete;

  void destroyTextures();
  void changeSize(int width, int height, int contentWidth, float scale);
  int getAllDataDisplayHeight();
  virtual void refreshWholeData(int resetScroll);
  virtual void refreshWholeDisplay();
  virtual void markRowAsDirty(int row);
  void makeRowVisible(int row);

  // Data coordinates (0 = top of row 0): offset = row start - y, zero or negative.
  void getRowAtPixelFromAllData(int y, int& row, int& offset, int clampToLast);
  // Table coordinates, among the rows shown in the last frame.
  void getRowAtPixelFromDisplay(int y, int& row, int& yInRow);
  int getScrollOffsetH() const { return hScrollOffset_; }
  double getScrollPosition() const;

  // One frame with the table's top-left corner at skin (x, y); dt in seconds.
  virtual void render(float x, float y, float dt);
  virtual void actionPress(float x, float y, int button);
  virtual void actionMove(float x, float y);
  virtual void actionScrollV(float dy);
  virtual void actionScrollH(float dx);
  virtual void actionRelease(float x, float y, int button);
  virtual void actionEnter();
  virtual void actionLeave();

  // A cover picture arrived; pixels are freed here (array delete) in every case.
  void updateArtworkForRow(int row, QVString const& key, unsigned char* pixels, int w, int h, bool fourBytes);

  bool isDraggingThumbH() const { return draggingH_; }
  bool isDraggingThumbV() const { return draggingV_; }
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  int getContentWidth() const { return contentWidth_; }
  float getScale() const { return scale_; }
  double getVerticalOffset() const { return vScroller_.GetDataCurrentOffset(); }
  double getTargetOffset() const { return targetOffset_; }
  float getBarOpacity() const { return barOpacity_; }
  int getFirstRow() const { return firstRow_; }
  // The cached rows, for the owner's painting and for tests; ascending, without gaps.
  std::deque<QVTableViewRow*> const& usedRows() const { return used_; }
  size_t freePoolSize() const { return pool_.size(); }
  QVTexture* verticalBarTexture() const { return vBar_.texture.get(); }
  QVTexture* horizontalBarTexture() const { return hBar_.texture.get(); }

 private:
  struct Point {
    float x = 0, y = 0;
  };
  // What one scroll bar keeps between frames; the two bars differ only in their axis.
  struct Bar {
    float drawnPos = -1;
    float pressPos = -1;
    float drawnLen = -1;
    std::unique_ptr<QVDrawContext> canvas;
    std::unique_ptr<QVTexture> texture;
  };

  void freeAllUsedRows();
  void freeRow(QVTableViewRow* row);
  void cacheRowsInterval(int first, int last);
  void shiftCachedRows(int first, int last, int overlapFirst, int overlapLast);
  QVTableViewRow* takeNewRow(int index);
  QVTableViewRow* getOrCreateFreeRow(int width, int height);
  void updateTextureForRow(QVTableViewRow* row);
  QVTableViewRow* usedRow(int index) const;
  void renderRowsInterval(float x, float y, int hOffset, int firstOffset, int first, int last);
  void renderArtwork(QVTableViewRow* row, float dstX, float dstY, int firstOffset, int visibleHeight, bool cutTop);
  void easeTowardsTarget();
  void renderScrollerV(float x, float y, float dt);
  void renderScrollerH(float x, float y, float dt);
  void renderBar(Bar& bar, bool vertical, float x, float y, float dt, double pos, double len);
  void fadeStep(float dt);
  void setVerticalOffsetNow(double offset);
  void resizeScrollers();

  float scale_;
  int width_;
  int height_;
  int contentWidth_;
  QVTableViewDelegate* delegate_;
  std::vector<QVTableViewRow*> pool_;
  std::deque<QVTableViewRow*> used_;
  int rowsDirty_ = 0;
  int refreshAll_ = 0;
  int firstRow_ = 0;
  int firstRowOffset_ = 0;
  int pressed_ = 0;
  int moved_ = 0;
  double timeSinceLastMove_ = -1;
  double lastMoveInterval_ = -1;
  Point last_, previous_, press_;
  double targetOffset_ = 0;
  CQVScroller hScroller_{0};
  CQVScroller vScroller_{1};
  bool draggingH_ = false;
  bool draggingV_ = false;
  int hScrollOffset_ = 0;
  Bar vBar_, hBar_;
  float barOpacity_ = 0;
  float barFadeSpeed_ = 0;
};
