// The skin's "reload_midi" control: rebuilds the controllers with a MIDI rescan.
#include "common/QVLogging.h"
#include "gui_nodes/QVSkinSelection.h"

void QVSkinSelection::reloadMidi() {
  if (!controllerReload_) {
    QVLOG("reloadMidi: no controller layer to reload");
    return;
  }
  controllerReload_(true);
}
