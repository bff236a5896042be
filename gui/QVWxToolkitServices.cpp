/*
 * Connects the toolkit-neutral interface to one wxWidgets window: it sets the pointer shape, makes
 * menus and pops them up over that window. A choice in a popup comes back as a wxEVT_MENU event on
 * the window, and onMenu hands its id to the callback.
 */
#include "gui/QVWxToolkitServices.h"

#include <wx/cursor.h>
#include <wx/window.h>

#include <utility>

#include "gui/QVMainThread.h"
#include "gui/QVWxMenu.h"

namespace {

wxStockCursor stockCursorFor(QVCursorType type) {
  switch (type) {
    case kCursorDragRefused:
      return wxCURSOR_NO_ENTRY;
    case kCursorDragAccepted:
      return wxCURSOR_CROSS;
    case kCursorText:
      return wxCURSOR_IBEAM;
    case kCursorSizeWestEast:
      return wxCURSOR_SIZEWE;
    case kCursorSizeNorthSouth:
      return wxCURSOR_SIZENS;
    case kCursorDefault:
      break;
  }
  // Stands for the default pointer; setCursor turns it into the null cursor rather than hiding the
  // pointer.
  return wxCURSOR_NONE;
}

}  // namespace

QVWxToolkitServices::QVWxToolkitServices(wxWindow* mainWindow, int firstCommandId, int lastCommandId,
                                         std::function<void(int id)> onCommand)
    : window_(mainWindow), firstId_(firstCommandId), lastId_(lastCommandId), onCommand_(std::move(onCommand)) {
  if (window_ != nullptr) window_->Bind(wxEVT_MENU, &QVWxToolkitServices::onMenu, this, firstId_, lastId_);
}

QVWxToolkitServices::~QVWxToolkitServices() {
  // Needed because the window lives on: a menu event after this would call into a destroyed
  // object. The arguments must match those of Bind.
  if (window_ != nullptr) window_->Unbind(wxEVT_MENU, &QVWxToolkitServices::onMenu, this, firstId_, lastId_);
}

void QVWxToolkitServices::onMenu(wxCommandEvent& event) {
  if (onCommand_) onCommand_(event.GetId());
}

void QVWxToolkitServices::setCursor(QVCursorType type) {
  assertMainThread("QVWxToolkitServices::setCursor");
  wxStockCursor const stock = stockCursorFor(type);
  // The null cursor gives the pointer back to the system default.
  wxSetCursor(stock == wxCURSOR_NONE ? wxNullCursor : wxCursor(stock));
}

std::unique_ptr<QVToolkitMenu> QVWxToolkitServices::createMenu() { return std::make_unique<QVWxMenu>(); }

void QVWxToolkitServices::popupMenu(QVToolkitMenu& menu, int x, int y) {
  assertMainThread("QVWxToolkitServices::popupMenu");
  // Only a QVWxMenu can supply a wxMenu; another implementation gives null and nothing is shown.
  auto* wxMenuOwner = dynamic_cast<QVWxMenu*>(&menu);
  if (window_ == nullptr || wxMenuOwner == nullptr) return;
  window_->PopupMenu(&wxMenuOwner->wx(), x, y);
}
