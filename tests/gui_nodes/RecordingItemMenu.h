// A stand-in for the toolkit's pop-up menu: it records where it was popped up and, as the main
// window does, takes one command id from a run-long pool of 4096 for each item it holds,
// giving them back when its items are cleared or it goes. An item for which no id is left is
// not added. RecordingItemMenu::Bound makes the controls of one test use it.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "gui_nodes/QVItemMenu.h"

class RecordingItemMenu : public QVItemMenu {
 public:
  static constexpr int kCommandIds = 4096;

  struct Bound {
    Bound() {
      freeIds() = kCommandIds;
      shows().clear();
      QVItemMenu::setFactory([](QVNodeManager*, QVDrawNode*, float, int, int) -> std::unique_ptr<QVItemMenu> {
        return std::make_unique<RecordingItemMenu>();
      });
    }
    ~Bound() { QVItemMenu::setFactory(nullptr); }
  };

  static int& freeIds() {
    static int ids = kCommandIds;
    return ids;
  }
  static std::vector<std::pair<float, float>>& shows() {
    static std::vector<std::pair<float, float>> all;
    return all;
  }

  ~RecordingItemMenu() override { freeIds() += getItemCount(); }

  void addItem(QVString const& label) override {
    if (getItemCount() >= kMaxItems || freeIds() == 0) return;
    --freeIds();
    QVItemMenu::addItem(label);
  }
  void clearItems() override {
    freeIds() += getItemCount();
    QVItemMenu::clearItems();
  }
  void showMenu(float x, float y) override {
    if (getItemCount() > 0) shows().emplace_back(x, y);
  }
};
