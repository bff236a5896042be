// The settings a skin's script may change: display and mixing options, the ones a skin's own
// controls stand for. A skin can come from the user's folder, written by anyone; its script
// must not reach the audio devices and routing, the broadcast server and its password, the
// folders the application reads files from, or anything else of the user's set-up.
#pragma once

#include <string_view>

bool skinScriptMayChangeSetting(std::string_view key);
