// One HID device opened through hidapi (the hidraw backend), non-blocking: reads return at
// once with what the device has queued. Used by the controller that owns it, on one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class HidDevice {
 public:
  // Null when no device with these USB ids can be opened.
  static std::unique_ptr<HidDevice> open(int vendorId, int productId);
  ~HidDevice();
  HidDevice(HidDevice const&) = delete;
  HidDevice& operator=(HidDevice const&) = delete;

  // Bytes of the next input report (at most `capacity`), 0 when none is waiting, -1 on error.
  int read(unsigned char* buffer, size_t capacity);
  // Bytes written, -1 on error.
  int write(unsigned char const* data, size_t length);
  std::string lastError() const;

 private:
  explicit HidDevice(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace platform
