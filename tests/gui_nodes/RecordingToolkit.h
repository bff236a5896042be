// A toolkit that records what routing and menus ask of it, for tests without a display: the
// cursors set, the menus popped up and where, and each menu's calls as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/QVToolkitServices.h"

// Writes each call it receives as one line of text into a log that belongs to the toolkit, so the
// calls of several menus stay in the order they were made.
class RecordingMenu : public QVToolkitMenu {
 public:
  explicit RecordingMenu(std::vector<std::string>& log) : log_(log) {}
  void append(int id, QVString const& label, bool checkable) override {
    // The label comes before the id here: append(7, "Loop", true) logs "check Loop 7", while
    // check(7, true) logs "check 7 1".
    log_.push_back((checkable ? "check " : "item ") + label.toStdString() + " " + std::to_string(id));
  }
  void appendSeparator() override { log_.push_back("separator"); }
  void removeAll() override { log_.push_back("remove all"); }
  void setLabel(int id, QVString const& label) override {
    log_.push_back("label " + std::to_string(id) + " " + label.toStdString());
  }
  void enable(int id, bool on) override { log_.push_back("enable " + std::to_string(id) + " " + std::to_string(on)); }
  void check(int id, bool on) override { log_.push_back("check " + std::to_string(id) + " " + std::to_string(on)); }
  // Answers what the test put in checkedAnswer, whatever check() was told before.
  bool isChecked(int) const override { return checkedAnswer; }

  bool checkedAnswer = false;

 private:
  // Held by reference, so the log must outlive every menu that writes to it.
  std::vector<std::string>& log_;
};

class RecordingToolkit : public QVToolkitServices {
 public:
  struct Popup {
    QVToolkitMenu* menu;
    int x, y;
  };

  void setCursor(QVCursorType type) override { cursors.push_back(type); }
  std::unique_ptr<QVToolkitMenu> createMenu() override {
    auto menu = std::make_unique<RecordingMenu>(menuCalls);
    // A plain pointer beside the ownership handed to the caller: it dangles once the caller drops
    // the menu.
    lastMenu = menu.get();
    return menu;
  }
  void popupMenu(QVToolkitMenu& menu, int x, int y) override { popups.push_back({&menu, x, y}); }

  std::vector<int> cursors;
  std::vector<Popup> popups;
  std::vector<std::string> menuCalls;
  RecordingMenu* lastMenu = nullptr;
};
