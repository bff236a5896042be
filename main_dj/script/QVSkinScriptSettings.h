// The settings a skin's script may change: those its key marks (TQVPreferenceKey::skinsMaySet).
#pragma once

#include <string_view>

bool skinScriptMayChangeSetting(std::string_view key);
