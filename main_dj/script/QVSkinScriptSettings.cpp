#include "main_dj/script/QVSkinScriptSettings.h"

#include <string>

#include "gui/QVPreferenceVocabulary.h"

bool skinScriptMayChangeSetting(std::string_view key) {
  // A name with a NUL in it would be taken for the shorter name it starts with.
  if (key.find('\0') != std::string_view::npos) return false;
  TQVPreferenceKey const* const found = findPreferenceKey(std::string(key).c_str());
  return found != nullptr && found->skinsMaySet;
}
