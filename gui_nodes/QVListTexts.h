// The translated text of a text name of the language file ("txt_menu_analyze"), "" when the
// name is unknown or the language has no text for it.
#pragma once

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/QVString.h"

inline QVString translatedText(char const* name) { return getTextName(GetTextIndex(name)); }
