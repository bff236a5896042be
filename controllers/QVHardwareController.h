// CQVHardwareController: one opened hardware controller, a MIDI input (with the output of
// the same device when one is found) or a HID device. It looks for the controller script
// that serves the device (by USB ids, by port name, or by the universal SysEx identity
// reply) and forwards messages, engine notifications and a periodic tick to it; a MIDI
// controller without a script goes through the built-in mapping. At most 16 exist at once.
//
// Threads: instances are made and destroyed by the controller reload (main or render
// thread); MIDI input arrives on the MIDI thread, where short messages are queued for the
// render thread and SysEx identification runs in place (hence the atomic identity fields);
// ticks, notifications and HID reads run on the render thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controllers/QVMidiIn.h"
#include "controllers/QVMidiOut.h"

namespace platform {
class HidDevice;
}
class QVControllerScript;
struct TJSParam;

// One value in a HID report.
struct TQVControllerData {
  static constexpr int kBit = 0, kSigned8 = 1, kUnsigned8 = 2, kSigned16 = 3, kUnsigned16 = 4, kSigned32 = 5;
  int actionKind = 0;  // 0 absolute, 1 and 2 relative
  int dataType = kBit;
  int position = 0;  // bit number for kBit, else element index
  int flag = 0;      // 0 or 1
  int lastValue = 0;
  float minimum = 0;
  float maximum = 0;
  bool seen = false;
};

struct TQVHidCondition {
  TQVControllerData data;
  int expected = 0;
};

struct TQVHidAction {
  std::string name;
  int id = 0;
  TQVControllerData data;
};

struct TQVHidInputAction {
  std::vector<TQVHidCondition> conditions;
  std::vector<TQVHidAction> actions;
};

struct TQVHIDPage {
  std::vector<unsigned char> report;
  bool dirty = false;
};

// A HID controller the system knows by USB ids.
struct TQVHidControllerDescription {
  std::string name;
  int vendorId = 0;
  int productId = 0;
};
// The HID controllers the system lists, by index; read by the controller reload. Nothing on
// this system lists any (tests fill it before a reload).
std::vector<TQVHidControllerDescription>& hidControllers();

// Reads one value; false for a flag above 1 or a value outside the `sizeBytes` received.
bool getBufferSpecificValue(unsigned char const* report, int sizeBytes, int type, int position, int flag, int& out);
// 0..1 (signed types around 0.5); 0 for a zero range.
float convertSpecificValueToFloat(TQVControllerData const& data);

class CQVHardwareController {
 public:
  static constexpr int kMaxInstances = 16;
  static constexpr int kKindAll = -1, kKindMidi = 0, kKindHid = 1;
  static constexpr int kHidReadBytes = 257;

  // Null when an instance already uses the input or HID index, or all slots are taken.
  static CQVHardwareController* Create(int midiInput, int hidIndex, int* slot);
  static void DestroyAll(int kind);
  static int getControllersConnected(int kind);
  static int IsMidiDeviceConnectedAndHasScriptAssigned(int midiInput);
  static int IsHidDeviceConnectedAndHasScriptAssigned(int hidIndex);
  static CQVHardwareController* instance(int slot);

  static void SendNotificationToAll(char const* name, int deck, int value, int number, char const* text);
  static void SendTickToAll();

  // MIDI thread.
  static void MIDIControllerCallback(void* user, int status, int channel, int data1, int data2, int timeOffsetMs);
  static void MIDIControllerCallbackSysEx(void* user, unsigned char* data, int length);
  void MIDICallbackSysExDriverThread(unsigned char const* data, int length);

  // Render thread.
  void MIDICallbackGuiThread(int status, int channel, int data1, int data2, int timeOffsetMs);
  void SendNotification(char const* name, int deck, int value, int number, char const* text);
  void SendActionNotificationFloat(char const* name, int id, float value);
  void SendTick();
  void processHidActionChanges(unsigned char const* report, int sizeBytes);
  bool SendHID(unsigned char const* data, int sizeBytes);

  // Filled by a controller script.
  void setHidInputAction(std::string const& name, TQVHidInputAction action) { hidInputActions_[name] = std::move(action); }
  void setHidOutputPage(std::string const& name, std::vector<unsigned char> report);

  int selfId() const { return selfId_; }
  int midiInput() const { return midiInput_; }
  int midiOutput() const { return midiOutput_; }
  int hidIndex() const { return hidIndex_; }
  bool isIdentified() const { return identified_.load() != 0; }
  int scriptIndex() const { return script_.load(); }
  std::string const& lastSysExFullId() const { return sysexFullId_; }

  ~CQVHardwareController();
  CQVHardwareController(CQVHardwareController const&) = delete;
  CQVHardwareController& operator=(CQVHardwareController const&) = delete;

 private:
  CQVHardwareController(int slot, int midiInput, int hidIndex);
  void constructMidi();
  void constructHid();
  void PostCreate();
  void useScript(int index, char const* format, char const* detail);
  QVControllerScript* script() const;
  void callScript(char const* function, int count, TJSParam* params);
  void callScriptWithId(char const* function);
  void readHidInput();

  int selfId_;
  int midiInput_;
  int midiOutput_ = -1;
  int hidIndex_;
  std::atomic<int> identified_{0};
  std::atomic<int> script_{-1};
  double requestTimeSeconds_ = 0;
  std::unique_ptr<CQVMidiIn> input_;
  std::unique_ptr<CQVMidiOut> output_;
  std::unique_ptr<platform::HidDevice> hid_;
  int hidPageSizeIn_ = 255;
  int hidPageSizeOut_ = 255;
  bool hidSizeInLogged_ = false;
  bool hidSizeOutLogged_ = false;
  std::map<std::string, TQVHidInputAction> hidInputActions_;
  std::map<std::string, TQVHIDPage> hidOutputPages_;
  std::string sysexFullId_;
};
