// The language files of a folder: checking one before it is made the active language, and
// listing the usable ones for the user to choose from. The listing core knows no toolkit: it
// returns records, and common/LanguageChoiceWx.h puts them into the toolkit's choice control.
// Main thread (start-up and the settings dialog).
#pragma once

#include <vector>

#include "common/QVString.h"

// Files with an older target version were written for texts this system no longer has.
constexpr int kOldestCompatibleLanguageVersion = 100;
constexpr int kMaxLanguageRecords = 32;

struct TQVLanguageRecord {
  QVString language;   // the file's "language", e.g. "english"
  QVString locale;     // the name shown to the user; the language when the file gives none
  QVString path;
  int targetVersion = -1;
};

struct TQVLanguageScan {
  std::vector<TQVLanguageRecord> records;  // in folder-listing order, at most 32
  int selection = -1;  // the "english" record, else the first; -1 when nothing was found
};

// True when the file parses, has the root "languagestrings" and a target version of at least
// 100. Otherwise the reason is logged and, with deleteIfBad non-zero, the file is deleted. A
// missing path gives false with nothing logged or deleted; a folder is never deleted.
bool CheckLanguageFile(QVString const& path, int deleteIfBad);

// Lists the usable language files of a folder and remembers them for GetLanguageFilename.
TQVLanguageScan ScanForLanguages(QVString const& folder);

// The entry shown for a record: locale + " (" + language + ")".
QVString languageChoiceText(TQVLanguageRecord const& record);

// The path of record `index` of the last scan; "" outside 0 to count - 1.
QVString GetLanguageFilename(int index);
