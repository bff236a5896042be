/*
 * Paints an array of values into the node's own canvas and shows the resulting texture each frame.
 * setData and refreshCoordinates merely raise needsRedraw; the next render that has data repaints,
 * uploads the canvas and clears the flag. Mouse events go to the handler slots independently of
 * the data.
 */
#include "gui_nodes/QVNodeWaveform.h"

#include "common/QVParameterList.h"
#include "gui/QVDrawContext.h"
#include "gui/QVWaveformDrawing.h"
#include "opengl_directx/QVTexture.h"

QVNodeWaveform::QVNodeWaveform(QVNodeManager* manager, float scale, int id, int deck, int callbackId)
    : QVDrawNode(manager, nullptr, scale, id, deck, callbackId) {}

void QVNodeWaveform::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes != nullptr) dataColor = attributes->GetColorFloat("datacolor", &dataColor);
  // Raised even without attributes, because the painting depends on the width and height, which
  // the base call may have changed.
  needsRedraw = true;
}

// Keeps just the pointer, so values changed in place are not noticed; call it again to have them
// repainted.
void QVNodeWaveform::setData(float const* values, int count) {
  data = values;
  dataCount = count;
  needsRedraw = true;
}

void QVNodeWaveform::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  createDrawContext(-1, -1);
  // A lost texture forces a repaint of unchanged data. While there is no data the flag stays
  // raised, so the first array is painted as soon as it arrives.
  if ((needsRedraw || textureDestroyed) && dataCount > 0) {
    updateWholeWaveformDisplay(drawContext, static_cast<int>(width), static_cast<int>(height), data, dataCount,
                               dataColor.r, dataColor.g, dataColor.b, dataColor.a);
    updateTextureFromDrawContext();
    needsRedraw = false;
  }
  if (texture != nullptr) texture->drawRect(0, 0, width, height, posX, posY, 1, 1, 1, 0, 1, false);
  QVDrawNode::render(dt);
}

bool QVNodeWaveform::executeAction(int code, int, float x, float y, int button, int, int, int, int, int, wchar_t,
                                   int) {
  switch (code) {
    case kNodeButtonDown:
    case kNodeButtonUp: {
      bool const down = code == kNodeButtonDown;
      // Every button other than 0 is reported as the right one.
      int const slot = button == 0 ? (down ? QVImageSlots::kLeftDown : QVImageSlots::kLeftUp)
                                   : (down ? QVImageSlots::kRightDown : QVImageSlots::kRightUp);
      handler(slot).callAction(-1, callbackId, deck, this);
      return true;
    }
    case kNodeCursorMoves:
      handler(QVImageSlots::kMove)
          .callMove(-1, static_cast<int>(x), static_cast<int>(y), button, callbackId, deck, this);
      return true;
    case kNodeDoubleClick:
    case kNodeCursorEnters:
    case kNodeCursorLeaves:
      return true;
    default:
      return false;
  }
}
