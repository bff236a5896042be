// What input routing and popup menus need from the window toolkit: the global mouse cursor,
// and menus that pop up over the main window. The application passes the wxWidgets one
// (QVWxToolkitServices); tests pass a recording one so routing runs without a display.
// Main thread only.
#pragma once

#include <memory>

#include "common/QVString.h"

// Cursor roles; each maps to one of the toolkit's stock cursors.
enum QVCursorType : int {
  kCursorDefault = 0,
  kCursorDragRefused = 1,
  kCursorDragAccepted = 2,
  kCursorText = 3,
  kCursorSizeWestEast = 4,
  kCursorSizeNorthSouth = 5,
};

// A toolkit popup menu, addressed by command id. Items are appended in order; a separator
// has no id.
class QVToolkitMenu {
 public:
  virtual ~QVToolkitMenu() = default;
  virtual void append(int id, QVString const& label, bool checkable) = 0;
  virtual void appendSeparator() = 0;
  // Removes every item, separators included.
  virtual void removeAll() = 0;
  virtual void setLabel(int id, QVString const& label) = 0;
  virtual void enable(int id, bool on) = 0;
  virtual void check(int id, bool on) = 0;
  virtual bool isChecked(int id) const = 0;
};

class QVToolkitServices {
 public:
  virtual ~QVToolkitServices() = default;
  virtual void setCursor(QVCursorType type) = 0;
  virtual std::unique_ptr<QVToolkitMenu> createMenu() = 0;
  // Window pixels. The toolkit's popup may be modal: the chosen item's command arrives
  // before this returns.
  virtual void popupMenu(QVToolkitMenu& menu, int x, int y) = 0;
};
