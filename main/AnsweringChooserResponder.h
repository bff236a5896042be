// With dialogs answered (VELMORANT_ANSWER_DIALOGS), the choosers are answered too: each is
// logged and cancelled, so that a run nobody watches never waits in a modal loop.
#pragma once

#include "gui/QVChooserDialogs.h"

class AnsweringChooserResponder : public QVChooserResponder {
 public:
  std::vector<QVString> chooseFiles(QVString const& title, QVString const& wildcard, bool save,
                                    bool multiple) override;
  QVString chooseFolder(QVString const& title) override;
  bool chooseDay(int64_t& milliseconds) override;
  int chooseButton(QVString const& title, QVString const& message) override;
};
