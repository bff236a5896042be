// Fills the toolkit's choice control with the language files of a folder. Kept apart from
// common/LanguageFiles.h so that the listing and its tests never need the toolkit.
#pragma once

#include <wx/choice.h>

#include "common/LanguageFiles.h"
#include "common/QVStringWx.h"

inline void ScanForLanguages(QVString const& folder, wxChoice* list) {
  if (list) list->Clear();
  TQVLanguageScan scan = ScanForLanguages(folder);
  if (!list) return;
  for (TQVLanguageRecord const& record : scan.records) list->Append(toWx(languageChoiceText(record)));
  if (scan.selection >= 0) list->SetSelection(scan.selection);
}
