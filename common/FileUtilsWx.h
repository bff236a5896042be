// The toolkit-string forms of the file services, for GUI code. Header-only so that the common
// library itself never links the toolkit.
#pragma once

#include <wx/log.h>
#include <wx/string.h>

#include "common/FileUtils.h"
#include "common/QVStringWx.h"

// The mode is at most 99 bytes, as the toolkit callers always pass a short literal.
inline FILE* OpenFileFromWxUnicode(wxString const& path, wxString const& mode) {
  if (mode.utf8_str().length() > 99) return nullptr;
  return OpenFileFromQVString(fromWx(path), fromWx(mode));
}

// The toolkit's own error boxes stay muted while folders are copied: failures are logged.
inline bool CopyDir(wxString const& from, wxString const& to, int recursive) {
  wxLogNull quiet;
  return CopyDir(fromWx(from), fromWx(to), recursive);
}
