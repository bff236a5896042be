/*
 * Turns a track's tempo, length and key into text and cuts texts to the stored limit; the UTF-16
 * and UTF-8 cuts must stay in step.
 */
#include "database/TQVDatabaseTrack.h"

#include <algorithm>

#include "dsp/base/PitchKeyNames.h"

namespace tracktext {

QVString bpmText(float bpm) {
  QVString text;
  text.printf("%.1f", bpm);
  return text;
}

QVString lengthText(int lengthMs) {
  int minutes = lengthMs / 60000;
  // Division truncates toward zero, so the unset length -1 gives "00:00".
  int seconds = lengthMs / 1000 - minutes * 60;
  QVString text;
  text.printf("%02d:%02d", minutes, seconds);
  return text;
}

bool keyText(int pitchKey, QVString* out) {
  char buffer[16] = {0};
  if (!getPitchKeyNameForUI(pitchKey, buffer, false, false)) return false;
  // With a null out the call only tests whether the index has a name.
  if (out) *out = QVString(buffer);
  return true;
}

bool cutStoredText(QVString& text) {
  if (text.len() <= kMaxStoredTextUnits) return false;
  int keep = kMaxStoredTextUnits;
  char16_t last = text.utf16()[keep - 1];
  // A high surrogate in the last kept place would lose its partner, so 4093 units remain.
  if (last >= 0xD800 && last <= 0xDBFF) --keep;
  text.truncate(keep);
  return true;
}

std::string_view cutStoredTextUtf8(std::string_view text) {
  // No text of this many bytes or fewer holds more units.
  if (text.size() <= static_cast<size_t>(kMaxStoredTextUnits)) return text;
  size_t units = 0;
  size_t at = 0;
  while (at < text.size()) {
    unsigned char const lead = static_cast<unsigned char>(text[at]);
    size_t const bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    size_t const width = bytes == 4 ? 2 : 1;  // a pair in UTF-16
    // At 4093 units a pair would make 4095, so the cut falls before it.
    if (units + width > static_cast<size_t>(kMaxStoredTextUnits)) break;
    units += width;
    at += bytes;
  }
  return text.substr(0, std::min(at, text.size()));
}

}  // namespace tracktext
