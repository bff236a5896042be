/*
 * Stores attributes as pairs of strings and converts a value only when a getter asks for it. The
 * getters share `find`, a linear search that returns the first match, and pass the text they get
 * to a decoder. The default stands in for an absent name only; text that is present but malformed
 * yields whatever the decoder makes of it.
 */
#include "common/QVParameterList.h"

#include <cmath>
#include <climits>
#include <cstring>

#include "common/NumberText.h"
#include "common/Utf8.h"

// Room for the full 100 pairs is reserved once and `Add` refuses more, so adding never moves the
// pairs that are already stored.
CQVParameterList::CQVParameterList() { pairs_.reserve(kMaxPairs); }

void CQVParameterList::Clear() { pairs_.clear(); }

void CQVParameterList::Add(char const* name, char const* value) {
  if (name == nullptr || value == nullptr || Count() >= kMaxPairs) return;
  pairs_.emplace_back(name, value);
}

void CQVParameterList::SetInt(char const* name, int value) {
  if (name == nullptr) return;
  std::string text = numtext::fromInt(value);
  if (std::string* existing = find(name)) {
    *existing = text;
  } else {
    // In a full list `Add` drops the new name, while the branch above can still replace an
    // existing value.
    Add(name, text.c_str());
  }
}

std::string* CQVParameterList::find(char const* name) {
  if (name == nullptr) return nullptr;
  for (auto& [n, v] : pairs_) {
    if (n == name) return &v;
  }
  return nullptr;
}

std::string const* CQVParameterList::find(char const* name) const {
  // Casting const away is sound here because the other overload only searches and changes nothing.
  return const_cast<CQVParameterList*>(this)->find(name);
}

void CQVParameterList::GetStr(char const* name, char* out, size_t outBytes, char const* defaultValue) const {
  if (name == nullptr || out == nullptr || outBytes == 0) return;
  std::string const* value = find(name);
  utf8::copyBounded(out, outBytes, value ? std::string_view(*value) : std::string_view(defaultValue ? defaultValue : ""));
}

QVString CQVParameterList::GetStr(char const* name, QVString const& defaultValue) const {
  std::string const* value = find(name);
  return value ? QVString(value->c_str()) : defaultValue;
}

int CQVParameterList::GetInt(char const* name, int defaultValue) const {
  std::string const* value = find(name);
  if (value == nullptr) return defaultValue;
  double rounded = std::nearbyint(numtext::leadingDouble(value->c_str()));  // ties to even
  // Written as a negated comparison so that NaN lands here too and gives 0. The range tests must
  // precede the cast, which is undefined for values outside int: "3000000000" returns INT_MAX.
  if (!(rounded >= INT_MIN)) return rounded != rounded ? 0 : INT_MIN;
  if (rounded > INT_MAX) return INT_MAX;
  return static_cast<int>(rounded);
}

bool CQVParameterList::GetBool(char const* name, bool defaultValue) {
  std::string* value = find(name);
  if (value == nullptr) return defaultValue;
  // Folds ASCII letters in place, independent of the locale, so a later `GetStr` for this name
  // reads "YES" where "Yes" was stored.
  for (char& c : *value) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return *value == "YES" || *value == "TRUE";
}

float CQVParameterList::GetFloat(char const* name, float defaultValue) const {
  std::string const* value = find(name);
  return value ? decodeFloatStr(value->c_str()) : defaultValue;
}

QVColorFloat CQVParameterList::GetColorFloat(char const* name, QVColorFloat const* defaultValue) const {
  std::string const* value = find(name);
  if (value != nullptr) return decodeColorStr2(value->c_str());
  return defaultValue ? *defaultValue : QVColorFloat{};
}

int CQVParameterList::GetTextAlign(char const* name, int defaultValue) const {
  std::string const* value = find(name);
  return value ? decodeTextAlignStr(value->c_str()) : defaultValue;
}

int CQVParameterList::GetTextStyle(char const* name, int defaultValue) const {
  std::string const* value = find(name);
  return value ? decodeTextStyleStr(value->c_str()) : defaultValue;
}
