// QVItemMenu: the items of a skin control's pop-up menu (at most 256 text labels) and the
// call that pops it up. This class keeps the labels and reports a choice to one callback; the
// toolkit's pop-up menu derives from it and overrides the item and pop-up calls, handing its
// command ids back when its items are cleared. Without one bound (see setFactory) a control
// still fills, reads and selects its items, and a pop-up request is logged. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "common/QVString.h"

class QVDrawNode;
class QVNodeManager;

class QVItemMenu {
 public:
  static constexpr int kMaxItems = 256;
  using Callback = void (*)(void* data, int index);
  using Factory = std::unique_ptr<QVItemMenu> (*)(QVNodeManager* manager, QVDrawNode* parent, float scale,
                                                  int deck, int callbackId);

  QVItemMenu() = default;
  virtual ~QVItemMenu() = default;
  QVItemMenu(QVItemMenu const&) = delete;
  QVItemMenu& operator=(QVItemMenu const&) = delete;

  // Makes the menu a control owns: the bound toolkit menu, or a plain item list.
  static std::unique_ptr<QVItemMenu> create(QVNodeManager* manager, QVDrawNode* parent, float scale, int deck,
                                            int callbackId);
  // Null goes back to the plain item list.
  static void setFactory(Factory factory);

  // Items past kMaxItems are not kept.
  virtual void addItem(QVString const& label);
  virtual void clearItems();
  // Empty for an index outside the items.
  QVString getItem(int index) const;
  int getItemCount() const { return static_cast<int>(labels_.size()); }
  // Pops the menu up at a skin point; nothing without items.
  virtual void showMenu(float x, float y);

  void setCallback(Callback fn, void* data);
  // The user chose item `index`.
  void internalCallback(int index);

 private:
  std::vector<QVString> labels_;
  Callback callback_ = nullptr;
  void* callbackData_ = nullptr;
};
