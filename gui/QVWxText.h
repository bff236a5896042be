// Toolkit strings to and from byte strings at the edges (file names for C libraries, skin
// texts). Each writer takes the size of the caller's buffer and cuts on a character boundary.
#pragma once

#include <wx/string.h>

#include <cstddef>

// In the process's multibyte encoding (the locale's charset); "" when the text cannot be
// represented in it.
void wxStringToChar(wxString const& text, char* out, size_t outBytes);
void wxStringToUTF8Char(wxString const& text, char* out, size_t outBytes);
// From UTF-8; an invalid text gives an empty string.
wxString CharTowxString(char const* utf8);
