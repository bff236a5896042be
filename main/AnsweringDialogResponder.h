// Answers the application's dialogs without showing them, for runs nobody can click in
// (the application's own process tests, benchmarks, headless starts): every question gets
// the same answer, every message is logged, so the run stays observable.
#pragma once

#include "common/LanguageFiles.h"
#include "gui/QVDialogs.h"

class AnsweringDialogResponder : public QVDialogResponder {
 public:
  explicit AnsweringDialogResponder(bool yes) : yes_(yes) {}

  bool confirm(QVString const& message, QVString const& title) override;
  void inform(QVString const& message, QVString const& title) override;
  QVString askText(QVString const& message, QVString const& caption, QVString const& defaultText) override;
  // The language chooser: the preselected language for yes, a cancel for no.
  int chooseLanguage(TQVLanguageScan const& scan);

 private:
  bool const yes_;
};
