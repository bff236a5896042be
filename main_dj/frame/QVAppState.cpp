#include "main_dj/frame/QVAppState.h"

QVAppState& appState() {
  // Made on first use, before any thread but the main one starts, and kept for the process:
  // handlers reached during the toolkit's exit still find it.
  static QVAppState state;
  return state;
}
