// QVSharedCaption: a control's caption handed from the threads that set it (actions on the
// main thread, the per-frame tick on the render thread) to the render thread that draws it.
// A short lock guards the text; the render thread takes a new text at most once per frame,
// and an equal text (case-sensitive) counts as no change.
#pragma once

#include <mutex>

#include "common/QVString.h"

class QVSharedCaption {
 public:
  // Returns whether the text differed.
  bool set(QVString const& text);
  QVString get() const;
  // Asks for a redraw with the current text.
  void markChanged();
  // Render thread: when the text changed since the last take, copies it out and returns true.
  bool takeIfChanged(QVString& out);

 private:
  mutable std::mutex lock_;
  QVString text_;
  bool changed_ = false;
};
