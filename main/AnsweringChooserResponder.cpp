/*
 * Logs each chooser request and returns at once with the value that stands for no choice: an empty
 * list, an empty string, false or 0.
 */
#include "main/AnsweringChooserResponder.h"

#include "common/QVLogging.h"

std::vector<QVString> AnsweringChooserResponder::chooseFiles(QVString const& title, QVString const&, bool save,
                                                             bool) {
  QVLOG("dialog %s chooser '%s' answered cancel", save ? "save" : "open", title.toDisplayText().c_str());
  return {};
}

QVString AnsweringChooserResponder::chooseFolder(QVString const& title) {
  QVLOG("dialog folder chooser '%s' answered cancel", title.toDisplayText().c_str());
  return QVString();
}

// The caller's day is left untouched, so only the false result tells that none was chosen.
bool AnsweringChooserResponder::chooseDay(int64_t&) {
  QVLOG("dialog day chooser answered none");
  return false;
}

int AnsweringChooserResponder::chooseButton(QVString const& title, QVString const& message) {
  QVLOG("dialog buttons '%s': '%s' answered cancel", title.toDisplayText().c_str(), message.toDisplayText().c_str());
  return 0;
}
