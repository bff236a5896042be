// The wheel code of a key: a number 1 to 12 and a letter (A for the minor side, B for the major
// side, or a mode letter in the detailed form), plus an optional shift in cents.
//
// Codes are shared, immutable objects like keys: one per distinct value, created under a lock
// on first request and kept until the process exits. Both texts are made at creation, so
// printing from several threads needs no lock.
#pragma once

#include <string>

class KeyCode {
 public:
  static constexpr int NO_NUMBER = -128;
  static constexpr int NO_SHIFT = -128;

  static const KeyCode NO_KEYCODE;

  static const KeyCode& getKeyCode(int number, char letter, int shiftCents);

  KeyCode(int number, char letter, int shiftCents);

  int number() const { return number_; }
  char letter() const { return letter_; }
  int shift() const { return shift_; }

  // Plain form "08A" / "10B", detailed form with the mode letter ("09L"), then " +20" / " -20".
  const std::string& toString() const { return plain_; }
  const std::string& toString(bool detailed) const { return detailed ? detailed_ : plain_; }
  std::string calculateKeyCodeString(bool detailed) const;

 private:
  signed char number_;
  char letter_;
  signed char shift_;
  std::string plain_;
  std::string detailed_;
};
