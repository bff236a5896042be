// The video overlay editor: a modal dialog over the user's overlay list (userOverlays()),
// where items are added, removed, reordered, switched on and off, placed on a 3 x 3 grid,
// sized, rotated, faded, coloured, given a font, and the list loaded and saved. Every change
// goes to the list item at once and on to the video output through one overlay layer,
// made on the first refresh once the render thread has made the list of layers.
// Main thread only; the first-run refresh from elsewhere goes through postOverlaysRefresh().
#pragma once

#include <functional>
#include <string>

#include "gui_nodes/video/QVOverlayEditorDialog.h"
#include "gui_nodes/video/QVSimpleOverlays.h"

class QVDrawNode;
class QVOverlayGraphicsLayer;
class QVOverlayGraphicsLayers;

// The user's overlay list: start-up loads it, the editor changes it; main thread only.
QVSimpleOverlays& userOverlays();

// The layout of the editor's controls; with both flags the outer sizer becomes the parent's
// and the parent is fitted to it.
void CfgVideoOverlayPageFunc(wxWindow* parent, bool setSizer, bool fit);

// Runs the editor modally over the parent window it was given (nothing without one); the
// arguments are an action handler's.
void showVideoOverlaysDialog(int value, int id, int deck, QVDrawNode* node);
// Hands the whole list to the overlay layer; with a dialog also refills its list and, when
// asked and the row exists, selects row `index`. Nothing once shutdown has begun.
void refreshSimpleOverlays(QVOverlayEditorDialog* dialog, int index, bool select);
// Any thread: the same without a dialog, run on the main thread.
void postOverlaysRefresh();
// Shows item `index` in the dialog's controls; nothing without the dialog or the item.
void updateOverlayGraphicsDialog(QVOverlayEditorDialog* dialog, int index);

// What the editor works with, given by the application at start-up: the video output's
// overlay layers, the window the editor opens over, a way to run work on the main thread
// later (in the order given), and whether shutdown has begun. One left unset counts as none
// (no layers, no window: the editor does not open, nothing posted, not shutting down).
// Main thread.
struct QVOverlayEditorSources {
  std::function<QVOverlayGraphicsLayers*()> layers;
  std::function<wxWindow*()> parent;
  std::function<void(std::function<void()>)> runOnMainThread;
  std::function<bool()> shuttingDown;
};
void setOverlayEditorSources(QVOverlayEditorSources sources);
// The editor's layer, null until the first refresh found the list of layers.
QVOverlayGraphicsLayer* overlayGraphicsLayerSimple();
// Forgets the editor's layer (it is made again at the next refresh).
void forgetOverlayGraphicsLayerSimple();

// The file choosers the editor opens; tests answer them instead. An empty answer cancels.
struct QVOverlayFileChoice {
  bool save;
  wxWindow* parent;
  std::string title;
  std::string wildcard;
};
void setOverlayFileChooser(std::function<std::string(QVOverlayFileChoice const&)> chooser);
// Asks the chooser set (the toolkit's own without one).
std::string chooseOverlayFile(QVOverlayFileChoice const& choice);

// The mappings between the item's values and the controls.
namespace QVOverlayEditorMapping {
float sizeFromSlider(int value, int maximum);
int sliderFromSize(double width, int maximum);
double rotationFromSlider(int value, int maximum);
int sliderFromRotation(double rotation, int maximum);
float opacityFromSlider(int value, int maximum);
int sliderFromOpacity(double opacity, int maximum);
// -1 for an id outside the grid; the grid id for an alignment (-1 counts as the centre),
// 0 for a value outside -1..8.
int alignFromGridId(int id);
int gridIdFromAlign(int align);
int fontStyleFrom(bool bold, bool italic);
// The name a list is saved under: ".xml" appended unless it is found anywhere in the name.
std::string saveName(std::string const& chosen);
}  // namespace QVOverlayEditorMapping
