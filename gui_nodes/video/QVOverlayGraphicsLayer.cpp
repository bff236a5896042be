/*
 * Collects text, picture and clip items into a set on the main thread and draws the last committed
 * set on the render thread. An item moves from building_ through the list in pending_ to shown_.
 * Text and pictures are turned into pixels while the set is built, a clip only gets a player, and
 * positions are worked out anew at each drawing pass.
 */
#include "gui_nodes/video/QVOverlayGraphicsLayer.h"

#include <algorithm>
#include <memory>

#include "common/FileUtils.h"
#include "database/QVDatabase.h"
#include "gui_nodes/video/QVDecoderVideoClip.h"
#include "gui_nodes/video/QVOverlayItemDrawing.h"
#include "gui_nodes/video/QVOverlayItemPictures.h"
#include "gui_nodes/video/QVTickerRenderer.h"
#include "gui_nodes/video/QVVideoSimpleRenderer.h"

namespace {

constexpr char const* kDefaultFont = "Arial";

std::unique_ptr<QVVideoSimpleRenderer> realClipPlayer() {
  return std::make_unique<QVVideoSimpleRenderer>(std::make_unique<QVDecoderVideoClip>());
}

// With keepAspect and sizeFromHeight set, the height decides the size; the width given here counts
// only while the picture's size is unknown.
TOverlayItem placedItem(int type, float x, float y, float w, float h, float opacity, float rotation, int align) {
  TOverlayItem item;
  item.type = type;
  item.durationMs = -1.0f;
  item.align = static_cast<textAlign>(align);
  item.x = x;
  item.y = y;
  item.width = w;
  item.height = h;
  item.opacity = opacity;
  item.rotation = rotation;
  item.keepAspect = 1;
  item.sizeFromHeight = 1;
  return item;
}

}  // namespace

QVOverlayGraphicsLayer::QVOverlayGraphicsLayer(ItemRenderCallback callback, void* userData)
    : callback_(callback), userData_(userData), clipPlayers_(&realClipPlayer) {}

QVOverlayGraphicsLayer::~QVOverlayGraphicsLayer() { delete pending_.exchange(nullptr); }

bool QVOverlayGraphicsLayer::addItemText(std::string const& text, float x, float y, float w, float h, int fontSize,
                                         std::string const& fontName, float r, float g, float b, float opacity,
                                         float rotation, int style, int align) {
  if (text.empty()) return false;
  TOverlayItem item = placedItem(TOverlayItem::kTypeText, x, y, w, h, opacity, rotation, align);
  item.setText(text);
  item.setFontName(fontName.empty() ? kDefaultFont : fontName);
  item.fontStyle = static_cast<textStyle>(style);
  item.red = r;
  item.green = g;
  item.blue = b;
  item.fontSize = fontSize;
  // Comes after font, size and colour are set, because rendering bakes them into the pixels.
  loadOverlayItemDataFromDisk(item, false);
  building_.push_back(std::move(item));
  return true;
}

bool QVOverlayGraphicsLayer::addItemImageOrVideo(std::string const& path, float x, float y, float w, float h,
                                                 float opacity, float rotation, int align) {
  if (path.empty() || !FileExists(path.c_str())) return false;
  bool const video = QVDatabase::getFileMediaType(QVString::fromUtf8(path)) == 1;
  TOverlayItem item =
      placedItem(video ? TOverlayItem::kTypeVideo : TOverlayItem::kTypeImage, x, y, w, h, opacity, rotation, align);
  item.setText(path);
  item.fontStyle = styleNone;
  if (video) {
    // Plays and loops for as long as the item is shown.
    item.durationMs = kVideoDurationMs;
    item.videoRenderer = clipPlayers_();
  } else {
    loadOverlayItemDataFromDisk(item, false);
  }
  building_.push_back(std::move(item));
  return true;
}

void QVOverlayGraphicsLayer::freeAll(std::vector<TOverlayItem>& items) {
  for (TOverlayItem& item : items) freeOverlayItem(item, true, true);
  items.clear();
}

bool QVOverlayGraphicsLayer::commitChanges() {
  auto* list = new std::vector<TOverlayItem>(std::move(building_));
  building_.clear();
  // The exchange hands over ownership: the thread that receives a non-null list must free it, so
  // no list is freed twice. Release order publishes the items' contents to the render thread. An
  // empty set still makes a list, which empties the layer once picked up.
  if (std::vector<TOverlayItem>* replaced = pending_.exchange(list, std::memory_order_acq_rel)) {
    freeAll(*replaced);
    delete replaced;
  }
  return true;
}

// Empties only the set being built; what is committed or shown stays until another commit.
void QVOverlayGraphicsLayer::clearItems() { freeAll(building_); }

bool QVOverlayGraphicsLayer::pickUp() {
  // drawnVisible_ changes only in updateFromRenderThread(), so a show or hide is reported by each
  // call until then, while a new set is reported once.
  bool changed = visible_.load() != drawnVisible_;
  if (std::vector<TOverlayItem>* list = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
    freeAll(shown_);
    shown_ = std::move(*list);
    delete list;
    changed = true;
  }
  return changed;
}

bool QVOverlayGraphicsLayer::isStill() const {
  if (!visible_.load() || shown_.empty()) return true;
  return std::all_of(shown_.begin(), shown_.end(), [](TOverlayItem const& item) { return overlayItemIsStill(item); });
}

void QVOverlayGraphicsLayer::updateFromRenderThread(double dt, int opengl, float width, float height, int skipUpdate,
                                                    int skipDraw) {
  pickUp();
  // Stored before the early return, so that a pass over a hidden layer also settles the change.
  drawnVisible_ = visible_.load();
  if (!drawnVisible_ || callback_ == nullptr || shown_.empty() || height <= 0) return;
  for (TOverlayItem& item : shown_) {
    // Repeated at every pass, since the output's shape can change and a clip's picture size is
    // known only after its first frame.
    alignOverlayItem(item, width / height, kMargin);
    callback_(&item, nullptr, opengl, width, height, dt, skipUpdate, skipDraw, userData_);
  }
}

// When the picture's aspect is kept, the margin comes out equal in pixels on both axes. For a 2:1
// picture of height 0.2 on a 1920x1080 output with m 0.02, w is 0.2 * 2 / 1.778 = 0.225 and mx is
// 0.01125, or 21.6 pixels, the same as 0.02 of the height; left is then 0.12375.
void QVOverlayGraphicsLayer::alignOverlayItem(TOverlayItem& item, float a, float m) {
  double w = item.width;
  double h = item.height;
  double mx = m;
  double my = m;
  if (item.keepAspect != 0 && item.pictureWidth > 0 && item.pictureHeight > 0) {
    double const p = static_cast<double>(item.pictureWidth) / item.pictureHeight;
    if (item.sizeFromHeight != 0) {
      w = h * p / a;
      mx = m / a;
    } else {
      h = w * a / p;
      my = a * m;
    }
  }
  double const left = mx + w / 2, right = 1 - mx - w / 2;
  double const bottom = my + h / 2, top = 1 - my - h / 2;
  switch (item.align) {
    case alignCenter: item.x = 0.5; item.y = 0.5; break;
    case alignTop: item.x = 0.5; item.y = top; break;
    case alignTopRight: item.x = right; item.y = top; break;
    case alignRight: item.x = right; item.y = 0.5; break;
    case alignBottomRight: item.x = right; item.y = bottom; break;
    case alignBottom: item.x = 0.5; item.y = bottom; break;
    case alignBottomLeft: item.x = left; item.y = bottom; break;
    case alignLeft: item.x = left; item.y = 0.5; break;
    case alignTopLeft: item.x = left; item.y = top; break;
    // Other alignments keep the x and y the item already has.
    default: break;
  }
}
