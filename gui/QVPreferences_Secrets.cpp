// Settings that skin scripts may not read.
#include "gui/QVPreferences.h"

void QVPreferences::markSecret(char const* name) {
  if (name == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  secrets_.insert(name);
}

bool QVPreferences::isSecret(char const* name) const {
  if (name == nullptr) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return secrets_.count(name) != 0;
}

bool QVPreferences::getValueForScript(char const* name, char* out, size_t outBytes) const {
  if (!isSecret(name)) return getValue(name, out, outBytes);
  if (out == nullptr || outBytes == 0) return false;
  out[0] = 0;
  return getValueType(name) == QVPreferenceText;
}
