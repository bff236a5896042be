/*
 * Decodes a skin picture into memory and later turns its frames into textures. load replaces the
 * members only after its checks have passed and then raises reloadPending_. The next
 * prepareTextures sees the flag, drops the old textures, uploads the new frames and lends the
 * first one to QVDrawNode::mainTexture.
 */
#include "gui_nodes/QVSkinImage.h"

#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "gui/QVImageRawData.h"
#include "gui_nodes/QVDrawNode.h"
#include "opengl_directx/QVTexture.h"

QVSkinImage::~QVSkinImage() { releaseTextures(); }

bool QVSkinImage::load(std::string const& path) {
  if (!FileExists(path.c_str())) {
    QVLOG("error: loadMainTexture: file does not exist '%s'", path.c_str());
    return false;
  }
  unsigned char** decoded = nullptr;
  int count = 0, width = 0, height = 0;
  bool alpha = false;
  getImageRawData(path.c_str(), false, false, decoded, count, alpha, width, height,
                  QVTexture::isReverseRBNeeded());
  std::vector<std::shared_ptr<unsigned char[]>> frames;
  // Each frame gets its own owner here, so only the outer array is deleted next, and the early
  // return below frees the frames by itself.
  for (int i = 0; decoded != nullptr && i < count; ++i) frames.emplace_back(decoded[i]);
  delete[] decoded;
  if (width <= 0 || height <= 0 || frames.empty()) return false;
  if (static_cast<int>(frames.size()) > kMaxFrames) {
    QVLOG("skin image '%s' has %d frames; only the first %d are kept", path.c_str(), count, kMaxFrames);
    frames.resize(kMaxFrames);
  }
  QVLOG("image read w=%d, h=%d, hasAlpha=%d", width, height, alpha ? 1 : 0);
  frames_ = std::move(frames);
  width_ = width;
  height_ = height;
  hasAlpha_ = alpha;
  reloadPending_ = true;
  return true;
}

bool QVSkinImage::prepareTextures(float scale) {
  if (reloadPending_) {
    releaseTextures();
    reloadPending_ = false;
  }
  if (frames_.empty()) return false;
  if (textures_.empty()) {
    QVLOG("creating main texture (actual image size=%dx%d) alpha=%d, animation=%d", width_, height_,
          hasAlpha_ ? 1 : 0, frames_.size() > 1 ? 1 : 0);
    for (auto const& frame : frames_) {
      QVTexture* texture = QVTexture::createTexture(0, scale);
      if (texture == nullptr) {
        // Drops the partial set, since a non-empty list counts as complete above; the next call
        // starts again from frame 0.
        releaseTextures();
        return false;
      }
      textures_.push_back(texture);
      texture->initWithOrRefreshData(frame.get(), width_, height_, hasAlpha_ ? kPixelFormatBGRA : kPixelFormatBGR, 0);
    }
  }
  QVDrawNode::mainTexture = textures_.front();
  return true;
}

std::shared_ptr<unsigned char const[]> QVSkinImage::firstFrame() const {
  if (frames_.empty()) return nullptr;
  return frames_.front();
}

void QVSkinImage::releaseTextures() {
  // Compared before the deletion and cleared only when it is this picture's frame 0, so a texture
  // set by someone else stays in place.
  if (!textures_.empty() && QVDrawNode::mainTexture == textures_.front()) QVDrawNode::mainTexture = nullptr;
  for (QVTexture* texture : textures_) delete texture;
  textures_.clear();
}
