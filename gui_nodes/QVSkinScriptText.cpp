/*
 * Checks names against a plain ASCII identifier alphabet and appends function blocks to the one
 * growing script string.
 */
#include "gui_nodes/QVSkinScriptText.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool QVSkinScriptText::isIdentifier(std::string const& name) {
  // Rejecting empty first makes name[0] meaningful; "1a" fails here, "a1" passes.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char const c : name) {
    if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$') return false;
  }
  return true;
}

void QVSkinScriptText::appendFunction(std::string const& head, std::string const& body) {
  text_ += "\nfunction ";
  text_ += head;
  text_ += "\n{\n  ";
  text_ += body;
  text_ += "\n}\n";
}
