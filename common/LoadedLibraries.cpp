/*
 * Loads shared libraries in order and looks entry points up in them, keeping the latest failure's
 * reason.
 */
#include "common/LoadedLibraries.h"

#include <dlfcn.h>

bool LoadedLibraries::open(std::vector<char const*> const& sonames) {
  for (char const* soname : sonames) {
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
      char const* error = dlerror();
      reason_ = error != nullptr ? error : soname;
      return false;
    }
    // Handles opened before a failure stay here, so find still searches them, earliest first.
    handles_.push_back(handle);
  }
  return true;
}

void* LoadedLibraries::find(char const* name) {
  for (void* handle : handles_) {
    if (void* symbol = dlsym(handle, name)) return symbol;
  }
  reason_ = std::string("no entry point ") + name;
  return nullptr;
}
