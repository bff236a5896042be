/*
 * Keeps the latest caption and a changed flag under one mutex; several sets between two takes
 * collapse into the last text.
 */
#include "gui_nodes/QVSharedCaption.h"

bool QVSharedCaption::set(QVString const& text) {
  std::lock_guard<std::mutex> guard(lock_);
  if (text == text_) return false;
  text_ = text;
  changed_ = true;
  return true;
}

QVString QVSharedCaption::get() const {
  std::lock_guard<std::mutex> guard(lock_);
  return text_;
}

void QVSharedCaption::markChanged() {
  std::lock_guard<std::mutex> guard(lock_);
  changed_ = true;
}

bool QVSharedCaption::takeIfChanged(QVString& out) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!changed_) return false;
  out = text_;
  // Cleared under the same lock as the copy, or a set in between would be lost.
  changed_ = false;
  return true;
}
