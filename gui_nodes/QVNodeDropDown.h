// QVNodeDropDown: the skin's "dropdownlist" element, a caption box that pops up a menu of text
// items when clicked and shows the chosen item as its caption. The application fills it,
// reads the selection and hears of a user's choice through two slots, one before the change
// (the old index) and one after (the new index). It owns its menu. Items, selection and the
// menu's callback on the main thread; rendering on the render thread without a lock (a new
// caption shows on the next frame).
#pragma once

#include <memory>

#include "common/QVString.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVSharedCaption.h"
#include "gui_nodes/QVTextStyle.h"

class QVItemMenu;

namespace QVDropDownSlots {
constexpr int kBeforeChange = 1;
constexpr int kAfterChange = 2;
}  // namespace QVDropDownSlots

class QVNodeDropDown : public QVDrawNode {
 public:
  QVNodeDropDown(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);
  ~QVNodeDropDown() override;

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  // Every item counts, also those past what the menu keeps; choosing one of those gives an
  // empty caption.
  void addItem(QVString const& label);
  // The selection and the caption stay until the next setSelected.
  void clearItems();
  int getSelected() const { return selected_; }
  int getTotalItems() const { return itemCount_; }
  // Ignored outside 0..items-1; with notify the before and after slots are called around it.
  void setSelected(int index, bool notify = true);
  void setCaption(QVString const& text);
  QVString getCaption() const { return caption_.get(); }
  void triggerSelection();
  static void menuCallbackFunctionForDropDown(void* node, int index);

  QVItemMenu& menu();

  QVTextStyle text;
  int fontOffsetX = 0, fontOffsetY = 0;
  bool hideCaption = false;

 private:
  void redraw();

  QVNodeManager* menuManager_;
  QVDrawNode* menuParent_;
  float menuScale_;
  std::unique_ptr<QVItemMenu> menu_;
  int itemCount_ = 0;
  int selected_ = -1;
  QVSharedCaption caption_;
  QVString drawnCaption_;  // render thread's copy
};
