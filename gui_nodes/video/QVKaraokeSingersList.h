// The karaoke "next singers" list on the video output: an overlay layer with a background, the
// title "Next singer ..." and the next three singers of the side list with their songs. The
// singers are the singer names on the side list's first ten rows.
//
// The layer is made by the first refresh that finds the video output's overlay layers and is
// kept for the rest of the run; each refresh replaces its whole content. Refreshes run on the
// main thread only: a side-list change on another thread (the database worker, automatic
// mixing on the render thread) asks for one through requestKaraokeSingersListRefresh, and
// requests made before it has run fold into one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

class QVList;
class QVOverlayGraphicsLayers;
class QVOverlayItemSink;
class QVPreferences;

// Where a refresh finds what it shows, given by the application at start-up: the video
// output's overlay layers, the side list, the settings (the background), and whether shutdown
// has begun. One left unset counts as none (no layers, no list, no settings, not shutting
// down). Main thread.
struct QVKaraokeSingersSources {
  std::function<QVOverlayGraphicsLayers*()> layers;
  std::function<QVList*()> sideList;
  std::function<QVPreferences const*()> preferences;
  std::function<bool()> shuttingDown;
};
void setKaraokeSingersSources(QVKaraokeSingersSources sources);

// Main thread: rebuilds the layer from the side list. Nothing once shutdown has begun; before
// the overlay layers exist it logs an error and does nothing.
void refreshKaraokeSingersList();
// The same over the given layers and side list (either may be null).
void refreshKaraokeSingersListWith(QVOverlayGraphicsLayers* layers, QVList* sideList);
// Any thread: one refresh on the main thread soon.
void requestKaraokeSingersListRefresh();
// The side list's change callback (any thread).
void OnSidelistChanged(QVList* list);

// Tests: forgets (and frees) the layer, which must no longer be in any overlay layers.
void forgetKaraokeSingersLayerForTests();

// Adds the background, title and singer lines for `sideList` to `sink`; nothing when none of
// its first ten rows has a singer or a row before the first singer cannot be read. Returns
// the number of singer lines added (0 to 3).
int addKaraokeSingerItems(QVOverlayItemSink& sink, QVList* sideList, QVPreferences const* preferences);

// `text` whole when shorter than `limitBytes` + 1 bytes, else its first `limitBytes` bytes,
// moved back to the start of a UTF-8 character, and "...".
std::string cutForSingersList(std::string const& text, size_t limitBytes);
