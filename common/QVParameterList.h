// The attributes of one skin element while the skin loads: up to 100 name/value pairs, looked
// up by exact name (the first pair with the name wins), read back with typed getters that
// never fail. Skin files are outside input, so every getter copes with any value. Used by one
// thread at a time (the skin loader); cleared between elements.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/QVColorFloat.h"
#include "common/QVString.h"
#include "common/XMLHelpers.h"

class CQVParameterList {
 public:
  static constexpr int kMaxPairs = 100;

  CQVParameterList();
  void Clear();
  int Count() const { return static_cast<int>(pairs_.size()); }

  // Ignored when the list is full or either text is null.
  void Add(char const* name, char const* value);
  // Replaces the value of the first pair with the name, else adds a pair.
  void SetInt(char const* name, int value);

  // Each getter returns its default for a null or absent name.
  // Copies the value (or the default) into out, at most outBytes with the terminator, cut on
  // a character boundary; nothing happens for a null name or buffer.
  void GetStr(char const* name, char* out, size_t outBytes, char const* defaultValue) const;
  QVString GetStr(char const* name, QVString const& defaultValue) const;
  // Rounded to the nearest integer, halves to even ("2.5" gives 2, "abc" 0).
  int GetInt(char const* name, int defaultValue) const;
  // true for "YES" and "TRUE" in any case (not "1"); the stored value is upper-cased.
  bool GetBool(char const* name, bool defaultValue);
  float GetFloat(char const* name, float defaultValue) const;
  // A null default means opaque black.
  QVColorFloat GetColorFloat(char const* name, QVColorFloat const* defaultValue) const;
  int GetTextAlign(char const* name, int defaultValue) const;
  int GetTextStyle(char const* name, int defaultValue) const;

 private:
  std::string* find(char const* name);
  std::string const* find(char const* name) const;

  std::vector<std::pair<std::string, std::string>> pairs_;
};
