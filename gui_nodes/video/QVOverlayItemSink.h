// QVOverlayItemSink: where a list of overlays puts its enabled items: an overlay graphics
// layer, which prepares their pictures and hands them to the render thread. Texts and paths
// are UTF-8. Called on the thread that builds the layer (the main thread).
#pragma once

#include <string>

class QVOverlayItemSink {
 public:
  virtual ~QVOverlayItemSink() = default;
  virtual bool addItemText(std::string const& text, float posx, float posy, float width, float height, int fontsize,
                           std::string const& font, float cr, float cg, float cb, float opacity, float rotation,
                           int fontstyle, int align) = 0;
  virtual bool addItemImageOrVideo(std::string const& file, float posx, float posy, float width, float height,
                                   float opacity, float rotation, int align) = 0;
};
