// Switches the process to a Turkish locale for one scope, for the C library and for ICU,
// whose case mapping turns 'I' into a dotless 'ı'. `active()` is false when the machine has
// no such locale (install-deps generates it).
#pragma once

#include <unicode/uloc.h>

#include <clocale>
#include <string>

#include "common/QVString.h"

class TurkishLocale {
 public:
  TurkishLocale() {
    // The string type opens its collators once per thread with the locale of that moment:
    // they are opened now, so that later tests of the thread do not sort in Turkish.
    QVString("a").cmp(QVString("b"));
    QVString("a").icmp(QVString("b"));
    char const* current = std::setlocale(LC_ALL, nullptr);
    savedC_ = current ? current : "C";
    savedIcu_ = uloc_getDefault();
    active_ = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
    UErrorCode err = U_ZERO_ERROR;
    if (active_) uloc_setDefault("tr_TR", &err);
  }
  ~TurkishLocale() {
    std::setlocale(LC_ALL, savedC_.c_str());
    UErrorCode err = U_ZERO_ERROR;
    uloc_setDefault(savedIcu_.c_str(), &err);
  }
  TurkishLocale(TurkishLocale const&) = delete;
  TurkishLocale& operator=(TurkishLocale const&) = delete;

  bool active() const { return active_; }

 private:
  std::string savedC_;
  std::string savedIcu_;
  bool active_ = false;
};
