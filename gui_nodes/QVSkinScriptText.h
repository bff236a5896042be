// QVSkinScriptText: the script of one skin, collected while its layout loads: the root's own
// code and the skin and control event functions, wrapped as JavaScript functions in document
// order. A growing string: a skin's script has no size limit. One loader uses it at a time.
#pragma once

#include <string>

class QVSkinScriptText {
 public:
  // Letters, digits, "_" and "$", not starting with a digit: a name that can be pasted into a
  // function name without breaking the script around it.
  static bool isIdentifier(std::string const& name);

  void clear() { text_.clear(); }
  void appendCode(std::string const& code) { text_ += code; }
  // "\nfunction <head>\n{\n  <body>\n}\n"
  void appendFunction(std::string const& head, std::string const& body);
  std::string const& text() const { return text_; }

 private:
  std::string text_;
};
