/*
 * Shows a caption box, opens a menu of text items when the left button is released, and takes over
 * the item chosen there. The menu reports through a static callback that leads to setSelected,
 * which calls the slots around the change and passes the item's text to setCaption. The caption
 * crosses to the render thread through caption_, where render takes it into drawnCaption_ and
 * redraws the texture only when needed. The item count is kept here, beside the menu's own list,
 * and the two are changed together.
 */
#include "gui_nodes/QVNodeDropDown.h"

#include <algorithm>

#include "common/QVParameterList.h"
#include "gui/QVDrawContext.h"
#include "gui_nodes/QVItemMenu.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

QVNodeDropDown::QVNodeDropDown(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck,
                               int callbackId)
    : QVDrawNode(manager, parent, scale, id, deck, callbackId),
      menuManager_(manager),
      menuParent_(parent),
      menuScale_(scale) {}

QVItemMenu& QVNodeDropDown::menu() {
  // Made on first use: skins make their nodes before the main window exists, and only the
  // window can give the menu its toolkit side. The first use is the binding's fill, after it.
  if (menu_ == nullptr) {
    menu_ = QVItemMenu::create(menuManager_, menuParent_, menuScale_, deck, callbackId);
    // The callback is a plain static function, so the node's address goes along and comes back as
    // its first argument.
    menu_->setCallback(&QVNodeDropDown::menuCallbackFunctionForDropDown, this);
  }
  return *menu_;
}

// Defined here because the header only declares QVItemMenu, and unique_ptr needs the complete type
// to delete it.
QVNodeDropDown::~QVNodeDropDown() = default;

void QVNodeDropDown::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  text.read(*attributes);
  hideCaption = attributes->GetBool("dontshowcaption", false);
  // -1 is the skin's "not given": the text box then starts at the control's corner.
  fontOffsetX = std::max(attributes->GetInt("fontoffsetx", -1), 0);
  fontOffsetY = std::max(attributes->GetInt("fontoffsety", -1), 0);
  QVString const skinCaption = attributes->GetStr("caption", QVString());
  if (!skinCaption.isEmpty()) setCaption(skinCaption);
  // The font and background are part of the texture, so it must be redrawn even if the caption
  // stays the same.
  caption_.markChanged();
}

void QVNodeDropDown::addItem(QVString const& label) {
  menu().addItem(label);
  ++itemCount_;
}

void QVNodeDropDown::clearItems() {
  menu().clearItems();
  itemCount_ = 0;
}

// Going from item 2 to 5, the first slot gets 2 while selection and caption are still the old
// ones, and the second gets 5 with both changed. Before any choice the old index is -1. Setting
// the current index again still calls both slots.
void QVNodeDropDown::setSelected(int index, bool notify) {
  if (index < 0 || index >= itemCount_) return;
  if (notify) handler(QVDropDownSlots::kBeforeChange).callAction(selected_, callbackId, deck, this);
  selected_ = index;
  setCaption(menu().getItem(index));
  if (notify) handler(QVDropDownSlots::kAfterChange).callAction(selected_, callbackId, deck, this);
}

void QVNodeDropDown::setCaption(QVString const& newCaption) {
  caption_.set(newCaption);
}

void QVNodeDropDown::triggerSelection() { menu().showMenu(posX, posY); }

void QVNodeDropDown::menuCallbackFunctionForDropDown(void* node, int index) {
  if (node != nullptr) static_cast<QVNodeDropDown*>(node)->setSelected(index, true);
}

bool QVNodeDropDown::executeAction(int code, int, float, float, int button, int, int, int, int, int, wchar_t,
                                   int) {
  if (code == kNodeButtonUp && button == 0) triggerSelection();
  return code >= kNodeButtonDown && code <= kNodeCursorMoves;
}

void QVNodeDropDown::redraw() {
  createDrawContext(-1, -1);
  text.paintBackground(*drawContext, width, height);
  // The text box shrinks by the offset so that its far edges stay put: a width of 120 with an
  // offset of 8 leaves 112, ending at 120.
  drawContext->drawText(static_cast<float>(fontOffsetX), static_cast<float>(fontOffsetY), drawnCaption_, text.fontName,
                        text.fontSize, text.style, text.align, static_cast<int>(width) - fontOffsetX,
                        static_cast<int>(height) - fontOffsetY);
  updateTextureFromDrawContext();
}

void QVNodeDropDown::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  if (!hideCaption) {
    // takeIfChanged stands first so that it runs on each pass here; after a true texture test it
    // would be skipped, and redraw would use the old drawnCaption_.
    if (caption_.takeIfChanged(drawnCaption_) || textureDestroyed || texture == nullptr) redraw();
    drawNodeCanvas(*this);
  }
  QVDrawNode::render(dt);
}
