/*
 * Keeps the fixed table of live controllers and links them to controller scripts. A MIDI
 * controller is matched in steps: by USB ids in the constructor, else by the reply to a SysEx
 * identity request, else by port name, at once when no output is open or from SendTick after the
 * wait. script_ holds the index of the chosen script, and identified_ ends the search, with or
 * without a match. Messages, notifications and ticks reach the script's engine through callScript;
 * without a script, short MIDI messages go to the built-in mapping.
 */
#include "controllers/QVHardwareController.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/QVLogging.h"
#include "controllers/QVControllerScript.h"
#include "controllers/QVJavaScript.h"
#include "controllers/QVMidiDevices.h"
#include "controllers/QVMidiDispatch.h"
#include "controllers/QVMidiQueue.h"
#include "platform/hid/HidDevice.h"

namespace {

CQVHardwareController* instances[CQVHardwareController::kMaxInstances] = {};
int tickCounter = 0;

constexpr unsigned char kIdentityRequest[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
// Equals kIdFirstByte + kShortIdBytes (5 + 5), so an accepted reply holds the whole short id.
constexpr int kIdentityReplyMinBytes = 10;
constexpr int kShortIdBytes = 5;
constexpr int kIdFirstByte = 5;
constexpr double kIdentityWaitSeconds = 1.0;

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The length test comes first and keeps the indexed reads in bounds. Byte 2 is not compared, so
// its value does not matter.
bool isIdentityReply(unsigned char const* data, int length) {
  return length >= kIdentityReplyMinBytes && data[0] == 0xF0 && data[1] == 0x7E && data[3] == 0x06 && data[4] == 0x02;
}

std::string hexOf(unsigned char const* data, int count) {
  std::string text;
  char pair[3];
  for (int i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", data[i]);
    text += pair;
  }
  return text;
}

// The first loaded script that `matches`; -1 when none.
template <typename Match>
int firstScript(Match matches) {
  for (int i = 0; i < QVControllerScript::kTableSlots; ++i) {
    if (controllerScripts()[i] != nullptr && matches(*controllerScripts()[i])) return i;
  }
  return -1;
}

int findOutputByIds(int vendor, int product) {
  for (int j = 0; j < getMidiDeviceOutputTotal(); ++j) {
    if (getMidiDeviceOutputVID(j) == vendor && getMidiDeviceOutputPID(j) == product) return j;
  }
  return -1;
}

int findOutputByName(char const* name) {
  for (int j = 0; name != nullptr && j < getMidiDeviceOutputTotal(); ++j) {
    if (std::strcmp(getMidiDeviceOutputName(j), name) == 0) return j;
  }
  return -1;
}

// Apart from kKindAll, the kind is turned into a yes or no: kKindHid needs hidIndex() >= 0 to be
// true, kKindMidi needs it to be false.
bool ofKind(CQVHardwareController const* c, int kind) {
  return kind == CQVHardwareController::kKindAll || (kind == CQVHardwareController::kKindHid) == (c->hidIndex() >= 0);
}

TJSParam intParam(int value) {
  TJSParam p;
  p.intValue = value;
  return p;
}

TJSParam textParam(char const* text) {
  TJSParam p;
  p.type = TJSParam::kString;
  p.stringValue = QVString::fromUtf8(text);
  return p;
}

}  // namespace

// --- Instances ---

CQVHardwareController* CQVHardwareController::Create(int midiInput, int hidIndex, int* slot) {
  if (slot != nullptr) *slot = -1;
  int free = -1;
  for (int i = 0; i < kMaxInstances; ++i) {
    CQVHardwareController* c = instances[i];
    if (c == nullptr) {
      if (free < 0) free = i;
      continue;
    }
    // -1 means unused and is shared by the controllers of the other kind, so it must not count as
    // a clash.
    if ((midiInput != -1 && c->midiInput_ == midiInput) || (hidIndex != -1 && c->hidIndex_ == hidIndex)) return nullptr;
  }
  if (free < 0) return nullptr;
  auto* controller = new CQVHardwareController(free, midiInput, hidIndex);
  // Stored before PostCreate, so instance() already finds the controller while controllerInit
  // runs.
  instances[free] = controller;
  controller->PostCreate();
  if (slot != nullptr) *slot = free;
  return controller;
}

void CQVHardwareController::DestroyAll(int kind) {
  for (CQVHardwareController*& c : instances) {
    if (c == nullptr || !ofKind(c, kind)) continue;
    delete c;
    c = nullptr;
  }
}

int CQVHardwareController::getControllersConnected(int kind) {
  int count = 0;
  for (CQVHardwareController const* c : instances) count += c != nullptr && ofKind(c, kind) ? 1 : 0;
  return count;
}

int CQVHardwareController::IsMidiDeviceConnectedAndHasScriptAssigned(int midiInput) {
  for (CQVHardwareController const* c : instances) {
    if (c != nullptr && c->midiInput_ == midiInput) return c->scriptIndex() >= 0 ? 1 : 0;
  }
  return 0;
}

int CQVHardwareController::IsHidDeviceConnectedAndHasScriptAssigned(int hidIndex) {
  for (CQVHardwareController const* c : instances) {
    if (c != nullptr && c->hidIndex_ == hidIndex) return c->scriptIndex() >= 0 ? 1 : 0;
  }
  return 0;
}

CQVHardwareController* CQVHardwareController::instance(int slot) {
  return slot >= 0 && slot < kMaxInstances ? instances[slot] : nullptr;
}

CQVHardwareController::CQVHardwareController(int slot, int midiInput, int hidIndex)
    : selfId_(slot), midiInput_(midiInput), hidIndex_(hidIndex) {
  if (hidIndex >= 0) constructHid();
  else constructMidi();
}

CQVHardwareController::~CQVHardwareController() {
  // Comes first, while the ports and the HID device still exist for the script's last call.
  if (script() != nullptr) callScriptWithId("controllerDeinit");
  hid_.reset();
  output_.reset();
  // The input goes last: the MIDI thread may still be identifying until it is closed.
  input_.reset();
}

// Skips a MIDI controller still waiting for its identity reply; the SysEx callback or SendTick
// calls controllerInit once a script is found.
void CQVHardwareController::PostCreate() {
  if (isIdentified() && script() != nullptr) callScriptWithId("controllerInit");
}

// The format must take, in this order, %X, %d and two %s. The index must name a filled slot, as
// the script's name is read without a check.
void CQVHardwareController::useScript(int index, char const* format, char const* detail) {
  script_.store(index);
  QVLOG(format, static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), selfId_,
        controllerScripts()[index]->getFriendlyName(), detail);
}

void CQVHardwareController::constructMidi() {
  // Opened before the request below is sent, so that the reply finds a listener.
  input_ = std::make_unique<CQVMidiIn>(midiInput_, &MIDIControllerCallback, &MIDIControllerCallbackSysEx, this);
  char const* inputName = getMidiDeviceInputName(midiInput_);
  int const vendor = getMidiDeviceInputVID(midiInput_);
  int const product = getMidiDeviceInputPID(midiInput_);
  if (vendor > 0 && product > 0) {
    int const index = firstScript([&](QVControllerScript const& s) { return s.matchesMIDI_USB(vendor, product); });
    if (index >= 0) {
      midiOutput_ = findOutputByIds(vendor, product);
      char ids[64];
      std::snprintf(ids, sizeof ids, "%04X:%04X%s", vendor, product, midiOutput_ >= 0 ? " both IN/OUT" : ", IN only");
      useScript(index, "controller MIDI [%X] FSelfId=%d matched to script '%s' [using VID:PID %s]", ids);
      identified_.store(1);
    }
  }
  if (!isIdentified()) midiOutput_ = findOutputByName(inputName);
  // Also reached by a controller matched by USB ids whose output was not found. A script's output
  // name only picks the port here; the script itself is not assigned.
  if (midiOutput_ < 0) {
    for (int j = 0; j < getMidiDeviceOutputTotal() && midiOutput_ < 0; ++j) {
      char const* name = getMidiDeviceOutputName(j);
      int const index = firstScript([&](QVControllerScript const& s) { return s.matchesMIDI_nameOutput(name); });
      if (index < 0) continue;
      midiOutput_ = j;
      QVLOG("controller MIDI [%X] FSelfId=%d -- _TRYING_ to match output of script '%s' to '%s'",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), selfId_,
            controllerScripts()[index]->getFriendlyName(), name);
    }
  }
  if (midiOutput_ >= 0) output_ = std::make_unique<CQVMidiOut>(midiOutput_);
  QVLOG("CQVHardwareController constructor in:%d, out:%d", midiInput_, midiOutput_);
  if (isIdentified()) return;
  if (output_ != nullptr && output_->isOpened()) {
    // identified_ stays 0 from here: the reply or SendTick's timeout decides.
    requestTimeSeconds_ = nowSeconds();
    output_->outlong(reinterpret_cast<char const*>(kIdentityRequest), sizeof kIdentityRequest);
    QVLOG("sysex id request sent");
    return;
  }
  // With no open output the device cannot be asked, so its input name is the last test.
  int const index = firstScript([&](QVControllerScript const& s) { return s.matchesMIDI_nameInput(inputName); });
  if (index >= 0) useScript(index, "controller MIDI [%X] FSelfId=%d matched to script '%s' [using device IN name%s]", ", no MIDI out");
  // Set even without a match; otherwise SendTick would repeat the name search.
  identified_.store(1);
}

QVControllerScript* CQVHardwareController::script() const {
  int const index = script_.load();
  return index >= 0 && index < QVControllerScript::kTableSlots ? controllerScripts()[index] : nullptr;
}

// getScript() loads an unloaded engine again, so the first call after a reload may read the script
// file. With no script or no engine the call is dropped.
void CQVHardwareController::callScript(char const* function, int count, TJSParam* params) {
  QVControllerScript* s = script();
  if (QVJavaScript* engine = s != nullptr ? s->getScript() : nullptr) engine->callFunction(function, count, params);
}

void CQVHardwareController::callScriptWithId(char const* function) {
  TJSParam id = intParam(selfId_);
  callScript(function, 1, &id);
}

// --- MIDI ---

void CQVHardwareController::MIDIControllerCallback(void* user, int status, int channel, int data1, int data2,
                                                   int timeOffsetMs) {
  // user is the this pointer given to CQVMidiIn; it is only queued here, and the controller's
  // members stay untouched on the MIDI thread.
  if (user != nullptr) PutMidiData(user, kMidiMarkerMessage, status, channel, data1, data2, timeOffsetMs);
}

void CQVHardwareController::MIDIControllerCallbackSysEx(void* user, unsigned char* data, int length) {
  if (user != nullptr) static_cast<CQVHardwareController*>(user)->MIDICallbackSysExDriverThread(data, length);
}

void CQVHardwareController::MIDICallbackSysExDriverThread(unsigned char const* data, int length) {
  std::string fullId, shortId;
  if (data != nullptr && isIdentityReply(data, length)) {
    // Built to the reply's own length: a reply may be as long as the SysEx buffer.
    fullId = hexOf(data + kIdFirstByte, length - kIdFirstByte);
    // A 15-byte reply gives 20 digits in fullId and 10 here.
    shortId = hexOf(data + kIdFirstByte, kShortIdBytes);
    sysexFullId_ = fullId;
    int const index = firstScript([&](QVControllerScript const& s) {
      return s.getDeviceType() == 0 && s.matchesMIDI_sysexid(fullId.c_str());
    });
    // A reply that comes after SendTick has settled the identity does not change the script.
    if (index >= 0 && !isIdentified()) {
      useScript(index, "controller [%X] FSelfId=%d matched to script '%s' [using sysex id%s]", "");
      callScriptWithId("controllerInit");
    }
    // A reply that no script matches also ends the search, so SendTick does not go on to the port
    // name.
    identified_.store(1);
  }
  QVLOG("SysEx ID (size:%d) '%s', full '%s'", length, shortId.c_str(), fullId.c_str());
}

void CQVHardwareController::MIDICallbackGuiThread(int status, int channel, int data1, int data2, int timeOffsetMs) {
  QVControllerScript* s = script();
  if (s == nullptr) {
    GUISynched_MIDICallback(this, status, channel, data1, data2, timeOffsetMs);
    return;
  }
  // A script that is not of the MIDI type gets no messages, and the built-in mapping is not used
  // in its place.
  if (s->getDeviceType() != 0) return;
  TJSParam params[] = {intParam(selfId_), intParam(status), intParam(channel), intParam(data1), intParam(data2)};
  callScript("messageReceived", 5, params);
}

// --- Notifications and ticks ---

void CQVHardwareController::SendNotificationToAll(char const* name, int deck, int value, int number, char const* text) {
  for (CQVHardwareController* c : instances) {
    if (c != nullptr) c->SendNotification(name, deck, value, number, text);
  }
}

void CQVHardwareController::SendNotification(char const* name, int deck, int value, int number, char const* text) {
  if (script() == nullptr) return;
  TJSParam params[] = {intParam(selfId_), textParam(name), intParam(deck), intParam(value), intParam(number),
                       text != nullptr ? textParam(text) : intParam(0)};
  callScript("notificationReceived", 6, params);
}

void CQVHardwareController::SendActionNotificationFloat(char const* name, int id, float value) {
  if (script() == nullptr) return;
  TJSParam number;
  number.type = TJSParam::kFloat;
  number.floatValue = value;
  TJSParam params[] = {intParam(selfId_), textParam(name), intParam(id), number};
  callScript("actionReceived", 4, params);
}

void CQVHardwareController::SendTickToAll() {
  // Advanced once a round, so all controllers see the same parity. The modulus is even, so the
  // alternation survives the wrap from 15 to 0.
  tickCounter = (tickCounter + 1) % 16;
  for (CQVHardwareController* c : instances) {
    if (c != nullptr) c->SendTick();
  }
}

void CQVHardwareController::SendTick() {
  // MIDI controllers tick every other time (0.04 s).
  if (hid_ == nullptr && (tickCounter & 1) != 0) return;
  // input_ is null for HID controllers, which never wait. With the request at 10.0 s, a tick at
  // 10.9 s goes on waiting and one at 11.1 s falls back to the port name.
  if (!isIdentified() && input_ != nullptr && nowSeconds() - requestTimeSeconds_ > kIdentityWaitSeconds) {
    char const* inputName = getMidiDeviceInputName(midiInput_);
    int const index = firstScript([&](QVControllerScript const& s) { return s.matchesMIDI_nameInput(inputName); });
    if (index >= 0) {
      useScript(index, "controller MIDI [%X] FSelfId=%d matched to script '%s' [using device name%s]", "");
      callScriptWithId("controllerInit");
    }
    identified_.store(1);
  }
  for (auto& [name, page] : hidOutputPages_) {
    if (!page.dirty) continue;
    // SendHID's result is not used, so a page goes out at most once for each setHidOutputPage
    // call.
    page.dirty = false;
    SendHID(page.report.data(), static_cast<int>(page.report.size()));
  }
  // Input comes before timerTick, so the script has this round's actions when its timer runs.
  // Without a script, reports are not read.
  if (hid_ != nullptr && script() != nullptr) readHidInput();
  if (script() != nullptr) callScriptWithId("timerTick");
}
