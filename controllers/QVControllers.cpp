/*
 * Tears down and rebuilds the set of hardware controllers. A rebuild destroys the controllers,
 * unloads the script engines, lists the MIDI ports again on request, then creates HID controllers
 * before MIDI ones. The new controllers are not handed back to the caller: they live in the
 * instance table of CQVHardwareController.
 */
#include "controllers/QVControllers.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/QVLogging.h"
#include "common/Utf8.h"
#include "controllers/QVControllerScript.h"
#include "controllers/QVHardwareController.h"
#include "controllers/QVMidiDevices.h"

namespace {
constexpr auto kHidSettleTime = std::chrono::milliseconds(200);
}  // namespace

void initControllers() {}

void deinitControllers() {
  // Controllers go first: their destructors still call controllerDeinit through the script table
  // that the next line empties.
  CQVHardwareController::DestroyAll(CQVHardwareController::kKindAll);
  deleteAllControllerScripts();
  MIDI_deinit(1);
}

void reinitializeAllConnectedControllers(bool rescanMidi) {
  CQVHardwareController::DestroyAll(CQVHardwareController::kKindAll);
  // Unloading follows the destructors for the same reason; the next getScript() reads the file
  // again.
  for (QVControllerScript* script : controllerScripts()) {
    if (script != nullptr) script->unload();
  }
  if (rescanMidi) {
    MIDI_deinit(0);
    MIDI_init(0, nullptr);
  }
  for (size_t h = 0; h < hidControllers().size(); ++h) {
    TQVHidControllerDescription const& description = hidControllers()[h];
    // Create refuses a HID index already in use, so a second matching script adds no second
    // controller.
    for (QVControllerScript* script : controllerScripts()) {
      if (script == nullptr || !script->matchesHID_USB(description.vendorId, description.productId)) continue;
      QVLOG("trying to connect to HID device %04X:%04X to '%s'", description.vendorId, description.productId,
            script->getFriendlyName());
      int slot = -1;
      CQVHardwareController::Create(-1, static_cast<int>(h), &slot);
    }
  }
  std::this_thread::sleep_for(kHidSettleTime);
  for (int i = 0; i < getMidiDeviceInputTotal(); ++i) {
    setMidiDeviceInputSelected(i, 1);
    int slot = -1;
    CQVHardwareController::Create(i, -1, &slot);
  }
}

int getTotalHIDControllers() { return static_cast<int>(hidControllers().size()); }

void getHIDControllerName(int index, char* buffer, int bufferBytes) {
  if (buffer == nullptr || bufferBytes <= 0) return;
  buffer[0] = 0;
  if (index < 0 || index >= getTotalHIDControllers()) return;
  utf8::copyBounded(buffer, static_cast<size_t>(bufferBytes), hidControllers()[static_cast<size_t>(index)].name);
}
