#include "platform/gl/GlDriverWarmup.h"

#include <dlfcn.h>
#include <limits.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/system/PlatformLog.h"
#include "platform/system/PlatformThread.h"

namespace {

// The vendor library GLX picks for a software or Mesa-driven screen, and the driver it loads.
// Mesa's drivers are one library under many names, so loading it under the software name
// loads it for every Mesa driver.
constexpr char kVendorLibrary[] = "libGLX_mesa.so.0";
constexpr char kDriverFile[] = "swrast_dri.so";

// Where the vendor library looks for drivers: the first folder LIBGL_DRIVERS_PATH names, else
// the dri folder beside the vendor library.
std::string driverFolder(void* vendor) {
  if (char const* path = std::getenv("LIBGL_DRIVERS_PATH"); path != nullptr && path[0] != '\0') {
    std::string const list(path);
    return list.substr(0, list.find(':'));
  }
  char origin[PATH_MAX] = {0};
  if (dlinfo(vendor, RTLD_DI_ORIGIN, origin) != 0) return std::string();
  return std::string(origin) + "/dri";
}

}  // namespace

GlDriverWarmup::GlDriverWarmup() {
  char const* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') return;
  thread_ = std::thread(&GlDriverWarmup::load, this);
}

GlDriverWarmup::~GlDriverWarmup() {
  if (thread_.joinable()) thread_.join();
  for (void* library : {driver_, vendor_}) {
    if (library != nullptr) dlclose(library);
  }
}

void GlDriverWarmup::load() {
  platform::setCurrentKernelThreadName("glWarmup");
  auto const begin = std::chrono::steady_clock::now();
  vendor_ = dlopen(kVendorLibrary, RTLD_NOW | RTLD_LOCAL);
  if (vendor_ == nullptr) return;  // another vendor's GL: it loads its own way
  std::string const folder = driverFolder(vendor_);
  if (!folder.empty()) driver_ = dlopen((folder + "/" + kDriverFile).c_str(), RTLD_NOW | RTLD_LOCAL);
  auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  PLATFORM_LOG("OpenGL: driver libraries loaded ahead in %d ms (driver %s)", static_cast<int>(ms.count()),
               driver_ != nullptr ? "loaded" : "not found");
}
