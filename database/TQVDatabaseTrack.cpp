#include "database/TQVDatabaseTrack.h"

#include "dsp/PitchKeyNames.h"

namespace tracktext {

QVString bpmText(float bpm) {
  QVString text;
  text.printf("%.1f", bpm);
  return text;
}

QVString lengthText(int lengthMs) {
  int minutes = lengthMs / 60000;
  int seconds = lengthMs / 1000 - minutes * 60;
  QVString text;
  text.printf("%02d:%02d", minutes, seconds);
  return text;
}

bool keyText(int pitchKey, QVString* out) {
  char buffer[16] = {0};
  if (!getPitchKeyNameForUI(pitchKey, buffer, false, false)) return false;
  if (out) *out = QVString(buffer);
  return true;
}

bool cutStoredText(QVString& text) {
  if (text.len() <= kMaxStoredTextUnits) return false;
  int keep = kMaxStoredTextUnits;
  char16_t last = text.utf16()[keep - 1];
  if (last >= 0xD800 && last <= 0xDBFF) --keep;
  text.truncate(keep);
  return true;
}

}  // namespace tracktext
