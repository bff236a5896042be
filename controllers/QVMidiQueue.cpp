/*
 * Passes MIDI messages between threads through one queue: PutMidiData copies the values into a
 * record and pushes it, and MIDIProcessRequestCallback takes the records out and routes them.
 */
#include "controllers/QVMidiQueue.h"

#include "common/QVLockFreeQueue.h"
#include "common/QVLogging.h"
#include "controllers/QVControllers.h"
#include "controllers/QVHardwareController.h"
#include "controllers/QVMidiDispatch.h"
#include "platform/midi/MidiBackend.h"

namespace {
QVLockFreeQueue<TMIDIQueueMessage>& midiQueue() {
  static QVLockFreeQueue<TMIDIQueueMessage> queue;
  return queue;
}
}  // namespace

void PutMidiData(void* controller, int marker, int status, int channel, int data1, int data2, int timeOffsetMs) {
  TMIDIQueueMessage message;
  message.controller = controller;
  message.marker = marker;
  message.status = status;
  message.channel = channel;
  message.data1 = data1;
  message.data2 = data2;
  message.timeOffsetMs = timeOffsetMs;
  midiQueue().push(message);
}

void MIDIProcessRequestCallback(bool enabled) {
  TMIDIQueueMessage message;
  while (midiQueue().try_dequeue(message)) {
    // Dropped records are still taken out, and their controller pointer is not touched.
    if (!enabled) continue;
    // A controller, if set, decides before the marker does. The pointer is raw, so the controller
    // must outlive its queued messages.
    if (message.controller != nullptr) {
      static_cast<CQVHardwareController*>(message.controller)
          ->MIDICallbackGuiThread(message.status, message.channel, message.data1, message.data2, message.timeOffsetMs);
    } else if (message.marker == kMidiMarkerSetupChanged) {
      QVLOG("MIDI setup has changed");
      reinitializeAllConnectedControllers(true);
    } else {
      GUISynched_MIDICallback(nullptr, message.status, message.channel, message.data1, message.data2,
                              message.timeOffsetMs);
    }
  }
}

void MIDISetupChangedNotification(void*, int flags) {
  // Only the flag value 4 queues a reload; added (1) and removed (2) do not.
  if (flags == platform::kMidiSetupChanged) PutMidiData(nullptr, kMidiMarkerSetupChanged, 0, 0, -1, -1, 0);
}
