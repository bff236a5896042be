// QVNodeVideo: the skin's "video" element, a rectangle that shows a video picture under the
// node's own skin graphics: the video mix ("video_preview") or a deck's picture
// ("deck_video"). It reports presses, releases and pointer moves like other controls.
// The render thread hands it its texture on every skin pass, before the tree is drawn; the
// node does not own the texture. Events on the main thread.
#pragma once

#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVPointerEventReport.h"  // its handler slots

class QVNodeVideo : public QVDrawNode {
 public:
  QVNodeVideo(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);

  // Render thread: the picture to show (null shows none), mirrored vertically when `flip`.
  void setTexture(QVTexture* picture, bool flip) {
    videoTexture_ = picture;
    flip_ = flip;
  }
  QVTexture* videoTexture() const { return videoTexture_; }

  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

 private:
  QVTexture* videoTexture_ = nullptr;
  bool flip_ = false;
};
