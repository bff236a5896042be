/*
 * Logs each dialog and returns at once, deriving every answer from the one yes/no flag fixed at
 * construction.
 */
#include "main/AnsweringDialogResponder.h"

#include "common/QVLogging.h"

bool AnsweringDialogResponder::confirm(QVString const& message, QVString const& title) {
  QVLOG("dialog confirm '%s': '%s' answered %s", title.toDisplayText().c_str(), message.toDisplayText().c_str(),
        yes_ ? "yes" : "no");
  return yes_;
}

void AnsweringDialogResponder::inform(QVString const& message, QVString const& title) {
  QVLOG("dialog message '%s': '%s'", title.toDisplayText().c_str(), message.toDisplayText().c_str());
}

QVString AnsweringDialogResponder::askText(QVString const& message, QVString const& caption,
                                           QVString const& defaultText) {
  QVLOG("dialog text '%s': '%s'", caption.toDisplayText().c_str(), message.toDisplayText().c_str());
  // Yes accepts the default text unchanged; no gives an empty string, as it also would for an
  // empty default.
  return yes_ ? defaultText : QVString();
}

int AnsweringDialogResponder::chooseLanguage(TQVLanguageScan const& scan) {
  QVLOG("dialog language chooser answered %s", yes_ ? "yes" : "no");
  // -1 is the cancel; yes passes on the scan's own selection unchecked.
  return yes_ ? scan.selection : -1;
}
