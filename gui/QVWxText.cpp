/*
 * Converts toolkit strings into bounded caller buffers and UTF-8 bytes into toolkit strings; both
 * writers share copyOut, which does nothing for a null or zero-sized buffer.
 */
#include "gui/QVWxText.h"

#include <string_view>

#include "common/Utf8.h"

namespace {

void copyOut(wxScopedCharBuffer const& bytes, char* out, size_t outBytes) {
  if (out == nullptr || outBytes == 0) return;
  // A buffer without data is taken as empty text.
  std::string_view text = bytes.data() ? std::string_view(bytes.data(), bytes.length()) : std::string_view();
  utf8::copyBounded(out, outBytes, text);
}

}  // namespace

void wxStringToChar(wxString const& text, char* out, size_t outBytes) {
  copyOut(text.mb_str(*wxConvCurrent), out, outBytes);
}

void wxStringToUTF8Char(wxString const& text, char* out, size_t outBytes) { copyOut(text.utf8_str(), out, outBytes); }

wxString CharTowxString(char const* utf8) { return utf8 ? wxString::FromUTF8(utf8) : wxString(); }
