// Conversions between QVString and the GUI toolkit's string. Kept apart from QVString.h so
// that code without a GUI, and its tests, never need the toolkit.
#pragma once

#include <wx/string.h>

#include "common/QVString.h"

inline QVString fromWx(wxString const& text) {
  wxScopedCharBuffer utf8 = text.utf8_str();
  return QVString::fromUtf8(std::string_view(utf8.data(), utf8.length()));
}

// For showing: a name's undecodable bytes appear as replacement characters.
inline wxString toWx(QVString const& text) {
  std::string utf8 = text.toDisplayText();
  return wxString::FromUTF8(utf8.data(), utf8.size());
}
