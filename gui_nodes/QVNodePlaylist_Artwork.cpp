// Cover pictures of the rich rows: a row asks the cover-art cache once (a hit fills its
// picture at once), a row that scrolls away cancels what it asked, and the replies the
// cache's worker posts are taken before each frame is drawn. Render thread, under the view's
// lock; the destructor unregisters the reply queue before anything else goes.
#include <cmath>

#include "database/TQVDatabaseTrack.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "opengl_directx/QVTexture.h"

namespace {
constexpr float kArtworkLogicalSize = 64;
}  // namespace

int QVNodePlaylist::artworkSize() const { return (int)(scale * kArtworkLogicalSize); }

QVArtworkCache* QVNodePlaylist::artworkCache() {
  if (!artworkCache_) artworkCache_ = QVArtworkCache::getInstance();
  if (!artworkQueueRegistered_) {
    artworkCache_->registerReplyQueue(&artworkReplies_);
    artworkQueueRegistered_ = true;
  }
  return artworkCache_;
}

void QVNodePlaylist::requestArtwork(QVTableViewRow* row, TQVDatabaseTrack const& track) {
  QVString const& key = track.tag(TagFieldTypes::fnam);
  if (key.isEmpty()) return;
  int const s = artworkSize();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  bool fourBytes = false;
  if (artworkCache()->getArtworkOrSendRequest(key, track.imgurl, row->index, &artworkReplies_, pixels, w, h,
                                              fourBytes, s, s)) {
    std::unique_ptr<unsigned char[]> owned(pixels);
    row->artworkKey = key;
    if (!row->artworkTexture) row->artworkTexture.reset(QVTexture::createTexture(1, scale));
    if (!row->artworkTexture) return;
    row->artworkTexture->initWithOrRefreshData(owned.get(), w, h, fourBytes ? kPixelFormatBGRA : kPixelFormatBGR, 0);
    row->artworkState = QVTableViewRow::kArtworkFilled;
    return;
  }
  row->artworkState = QVTableViewRow::kArtworkRequested;
  row->artworkKey = key;
}

void QVNodePlaylist::beforeRender(QVTableView* table) {
  QVArtworkReply* raw = nullptr;
  while (artworkReplies_.try_dequeue(raw)) {
    std::unique_ptr<QVArtworkReply> reply(raw);
    if (!reply->dropped) {
      table->updateArtworkForRow(reply->row, reply->key, reply->pixels.release(), reply->width, reply->height,
                                 reply->fourBytes);
      continue;
    }
    // The cache gave the request up: the row asks again when it is painted again.
    for (QVTableViewRow* row : table->usedRows()) {
      if (row->index != reply->row || !(row->artworkKey == reply->key)) continue;
      if (row->artworkState != QVTableViewRow::kArtworkRequested) continue;
      row->artworkState = QVTableViewRow::kArtworkNone;
      table->markRowAsDirty(row->index);
    }
  }
}

void QVNodePlaylist::rowFreed(QVTableViewRow* row, QVTableView*) {
  if (row->artworkState != QVTableViewRow::kArtworkRequested || !artworkCache_) return;
  int const s = artworkSize();
  artworkCache_->cancelRequest(row->artworkKey, row->index, &artworkReplies_, s, s);
}

void QVNodePlaylist::releaseArtworkReplies() {
  if (artworkQueueRegistered_) artworkCache_->unregisterReplyQueue(&artworkReplies_);
  artworkQueueRegistered_ = false;
  QVArtworkReply* raw = nullptr;
  while (artworkReplies_.try_dequeue(raw)) delete raw;
}
