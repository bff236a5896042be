/*
 * Wraps a hidapi handle that open acquires and the destructor closes; reads, writes and error
 * texts pass straight through to it.
 */
#include <hidapi/hidapi.h>

#include <cwchar>

#include "platform/hid/HidDevice.h"

namespace platform {
namespace {
hid_device* device(void* handle) { return static_cast<hid_device*>(handle); }
}  // namespace

std::unique_ptr<HidDevice> HidDevice::open(int vendorId, int productId) {
  if (hid_init() != 0) return nullptr;
  // The ids are cut to 16 bits, and the null serial number accepts the first device that matches.
  hid_device* handle = hid_open(static_cast<unsigned short>(vendorId), static_cast<unsigned short>(productId), nullptr);
  if (handle == nullptr) return nullptr;
  hid_set_nonblocking(handle, 1);
  return std::unique_ptr<HidDevice>(new HidDevice(handle));
}

HidDevice::~HidDevice() { hid_close(device(handle_)); }

int HidDevice::read(unsigned char* buffer, size_t capacity) { return hid_read(device(handle_), buffer, capacity); }

int HidDevice::write(unsigned char const* data, size_t length) { return hid_write(device(handle_), data, length); }

std::string HidDevice::lastError() const {
  wchar_t const* text = hid_error(device(handle_));
  if (text == nullptr) return std::string();
  std::string out;
  // Keeps ASCII and replaces each other wide character with one '?', so code 233 becomes '?'.
  for (; *text != 0; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
  return out;
}

}  // namespace platform
