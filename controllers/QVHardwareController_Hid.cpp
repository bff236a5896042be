// The HID side of a hardware controller: opening the device, reading input reports into
// script actions, sending output pages.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/QVLogging.h"
#include "controllers/QVControllerScript.h"
#include "controllers/QVHardwareController.h"
#include "platform/hid/HidDevice.h"

// One list, made at the first call; a controller's hidIndex_ is a position in it.
std::vector<TQVHidControllerDescription>& hidControllers() {
  static std::vector<TQVHidControllerDescription> controllers;
  return controllers;
}

namespace {

// position counts elements of T, not bytes: a 16-bit value at position 3 lies in bytes 6 and 7 and
// needs a report of at least 8 bytes. memcpy is needed since the address may not be aligned for T;
// the bytes are taken in the machine's own order.
template <typename T>
bool readElement(unsigned char const* report, int sizeBytes, int position, int& out) {
  if (position < 0 || static_cast<int64_t>(position + 1) * static_cast<int64_t>(sizeof(T)) > sizeBytes) return false;
  T value;
  std::memcpy(&value, report + static_cast<size_t>(position) * sizeof(T), sizeof(T));
  out = static_cast<int>(value);
  return true;
}

}  // namespace

bool getBufferSpecificValue(unsigned char const* report, int sizeBytes, int type, int position, int flag, int& out) {
  out = 0;
  if (flag > 1 || report == nullptr) return false;
  switch (type) {
    case TQVControllerData::kBit: {
      if (position < 0 || position / 8 >= sizeBytes) return false;
      // Bit 0 is the top bit of byte 0, and a set bit gives its mask, not 1: position 10 reads
      // byte 1 with the mask 1 << 5 and yields 0 or 32. A condition's expected value is compared
      // with that number.
      out = report[position / 8] & (1 << (7 - position % 8));
      return true;
    }
    case TQVControllerData::kSigned8:
      return readElement<int8_t>(report, sizeBytes, position, out);
    case TQVControllerData::kUnsigned8:
      return readElement<uint8_t>(report, sizeBytes, position, out);
    case TQVControllerData::kSigned16:
      return readElement<int16_t>(report, sizeBytes, position, out);
    case TQVControllerData::kUnsigned16:
      return readElement<uint16_t>(report, sizeBytes, position, out);
    case TQVControllerData::kSigned32:
      return readElement<int32_t>(report, sizeBytes, position, out);
    default:
      return true;
  }
}

// Signed values are scaled on each side of zero by that side's own limit. With limits -128 and
// 127, 127 gives 1, 0 gives 0.5, -64 gives (-0.5 + 1) * 0.5 = 0.25 and -128 gives 0.
float convertSpecificValueToFloat(TQVControllerData const& data) {
  float const v = static_cast<float>(data.lastValue);
  switch (data.dataType) {
    case TQVControllerData::kSigned8:
    case TQVControllerData::kSigned16:
    case TQVControllerData::kSigned32:
      if (v >= 0) return data.maximum == 0 ? 0.0f : (v / data.maximum + 1) * 0.5f;
      return data.minimum == 0 ? 0.0f : (-v / data.minimum + 1) * 0.5f;
    case TQVControllerData::kUnsigned8:
    case TQVControllerData::kUnsigned16:
      return data.maximum == 0 ? 0.0f : v / data.maximum;
    case TQVControllerData::kBit:
      return data.lastValue != 0 ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

void CQVHardwareController::constructHid() {
  QVLOG("CQVHardwareController -- opening HID device");
  TQVHidControllerDescription const& description = hidControllers()[static_cast<size_t>(hidIndex_)];
  hid_ = platform::HidDevice::open(description.vendorId, description.productId);
  // Set before the result is tested: a device that fails to open also counts as identified, but
  // keeps script_ at -1.
  identified_.store(1);
  if (hid_ == nullptr) {
    QVLOG("CQVHardwareController -- ERROR opening HID device");
    return;
  }
  for (int i = 0; i < QVControllerScript::kTableSlots; ++i) {
    QVControllerScript* s = controllerScripts()[i];
    if (s == nullptr || !s->matchesHID_USB(description.vendorId, description.productId)) continue;
    script_.store(i);
    QVLOG("controller HID [%X] FSelfId=%d matched to script '%s' [using VID %X / PID %X]",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), selfId_, s->getFriendlyName(),
          description.vendorId, description.productId);
    break;
  }
}

// Takes all waiting reports in one call. The loop ends only when read() returns 0 or less, and
// hid_ must not be null, which SendTick checks.
void CQVHardwareController::readHidInput() {
  unsigned char report[kHidReadBytes];
  for (;;) {
    int const got = hid_->read(report, sizeof report);
    if (got < 0) {
      QVLOG("HID: unable to read");
      return;
    }
    if (got == 0) return;
    if (!hidSizeInLogged_) {
      hidSizeInLogged_ = true;
      hidPageSizeIn_ = got;
      QVLOG("-- hidPageSizeIn=%d", got);
    }
    // Without actions the reports are still taken from the device and dropped.
    if (!hidInputActions_.empty()) processHidActionChanges(report, got);
  }
}

// The first entry whose conditions all hold takes the report and ends the search. The map is
// ordered by name, so an entry without conditions hides those with later names.
void CQVHardwareController::processHidActionChanges(unsigned char const* report, int sizeBytes) {
  for (auto& [name, entry] : hidInputActions_) {
    bool holds = true;
    for (TQVHidCondition const& condition : entry.conditions) {
      int value = 0;
      TQVControllerData const& d = condition.data;
      if (!getBufferSpecificValue(report, sizeBytes, d.dataType, d.position, d.flag, value) ||
          value != condition.expected) {
        holds = false;
        break;
      }
    }
    if (!holds) continue;
    for (TQVHidAction& action : entry.actions) {
      TQVControllerData& d = action.data;
      int value = 0;
      if (!getBufferSpecificValue(report, sizeBytes, d.dataType, d.position, d.flag, value)) continue;
      // The first value only sets the baseline, so no action is sent for the position a control
      // had at the start.
      if (!d.seen) {
        d.seen = true;
        d.lastValue = value;
        continue;
      }
      if (value == d.lastValue) continue;
      if (d.actionKind == 1 || d.actionKind == 2) {
        int64_t delta = static_cast<int64_t>(value) - d.lastValue;
        int64_t const range = static_cast<int64_t>(d.maximum) - static_cast<int64_t>(d.minimum) + 1;
        // A jump of more than half the range is taken as passing the end. With limits 0 and 255
        // the range is 256: from 250 to 4 the delta is -246, which becomes 10; from 4 to 250 it
        // becomes -10.
        if (range > 0 && std::llabs(delta) > range / 2) delta += delta > 0 ? -range : range;
        d.lastValue = value;
        if (delta != 0) SendActionNotificationFloat(action.name.c_str(), action.id, static_cast<float>(delta));
      } else {
        // Stored first, because convertSpecificValueToFloat reads lastValue.
        d.lastValue = value;
        if (d.actionKind == 0) SendActionNotificationFloat(action.name.c_str(), action.id, convertSpecificValueToFloat(d));
      }
    }
    return;
  }
}

// Only marks the page; SendTick sends it. A second call before that replaces the report, so the
// earlier one is not sent.
void CQVHardwareController::setHidOutputPage(std::string const& name, std::vector<unsigned char> report) {
  TQVHIDPage& page = hidOutputPages_[name];
  page.report = std::move(report);
  page.dirty = true;
}

bool CQVHardwareController::SendHID(unsigned char const* data, int sizeBytes) {
  if (hid_ == nullptr || data == nullptr || sizeBytes <= 0) return false;
  int const written = hid_->write(data, static_cast<size_t>(sizeBytes));
  if (written < 0) {
    QVLOG("--------------------------------");
    QVLOG("error: SendHID (size=%d) numw=%d err='%s'", sizeBytes, written, hid_->lastError().c_str());
    for (int i = 0; i < sizeBytes; ++i) QVLOG("   data[%d]=%02X", i, data[i]);
    QVLOG("--------------------------------");
    return false;
  }
  // Only the first successful write records and logs its size.
  if (!hidSizeOutLogged_) {
    hidSizeOutLogged_ = true;
    hidPageSizeOut_ = written;
    QVLOG("-- hidPageSizeOut=%d", written);
  }
  return true;
}
