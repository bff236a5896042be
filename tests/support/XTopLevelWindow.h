// The largest mapped top-level window of an X display, as a user sees the screen: the
// application's main frame, or with the frame left out, the question it shows beside it. The
// toolkit's 1 x 1 helpers and its popups (override-redirect) are not candidates. And whether a
// window shows a drawn picture yet.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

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

// Whether a mapped window shows more than a flat background and a frame (more than 8 colours):
// the toolkit has taken its first events and drawn it, and keys pressed over it reach it.
inline bool windowShowsAPicture(Display* x, Window window) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(x, window, &a) || a.map_state != IsViewable || a.width < 2 || a.height < 2) return false;
  XImage* image = XGetImage(x, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  std::set<unsigned long> colours;
  for (int y = 0; y < a.height && colours.size() <= 8; y += 2)
    for (int x0 = 0; x0 < a.width && colours.size() <= 8; x0 += 2) colours.insert(XGetPixel(image, x0, y));
  XDestroyImage(image);
  return colours.size() > 8;
}

}  // namespace testsupport
