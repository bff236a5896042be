// The largest mapped top-level window of an X display, as a user sees the screen: the
// application's main frame, or with the frame left out, the question it shows beside it. The
// toolkit's 1 x 1 helpers and its popups (override-redirect) are not candidates.
#pragma once

#include <X11/Xlib.h>

namespace testsupport {

// 0 when there is none; `found` (when given) receives the window's attributes.
inline Window largestTopLevelWindow(Display* x, Window except = 0, XWindowAttributes* found = nullptr) {
  Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, root, &root, &parent, &children, &count)) return 0;
  Window best = 0;
  long bestArea = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (children[i] == except || !XGetWindowAttributes(x, children[i], &a)) continue;
    if (a.map_state != IsViewable || a.override_redirect || a.width < 20 || a.height < 20) continue;
    if (static_cast<long>(a.width) * a.height > bestArea) {
      bestArea = static_cast<long>(a.width) * a.height;
      best = children[i];
      if (found != nullptr) *found = a;
    }
  }
  if (children != nullptr) XFree(children);
  return best;
}

}  // namespace testsupport
