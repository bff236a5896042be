/*
 * Keeps one shared wheel code per number, letter and shift, built under a lock at its first
 * request. Both printed forms are made in the constructor, so later reads touch only finished
 * strings.
 */
#include "dsp/analysis/KeyCode.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct KeyCodeRegistry {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<KeyCode>> codes;
};

KeyCodeRegistry& registry() {
  // Never destroyed: references handed out stay valid for the whole life of the process.
  static KeyCodeRegistry* instance = new KeyCodeRegistry;
  return *instance;
}

}  // namespace

const KeyCode KeyCode::NO_KEYCODE(KeyCode::NO_NUMBER, 0, KeyCode::NO_SHIFT);

// The texts are computed from the three fields before them, so those must stay declared first.
// Shifts of up to 100 cents either way fit a signed char and cannot meet the -128 of NO_SHIFT.
KeyCode::KeyCode(int number, char letter, int shiftCents)
    : number_(static_cast<signed char>(number)),
      letter_(letter),
      shift_(static_cast<signed char>(shiftCents)),
      plain_(calculateKeyCodeString(false)),
      detailed_(calculateKeyCodeString(true)) {}

const KeyCode& KeyCode::getKeyCode(int number, char letter, int shiftCents) {
  char name[48];
  std::snprintf(name, sizeof(name), "%d,%c,%d", number, letter, shiftCents);
  KeyCodeRegistry& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  std::unique_ptr<KeyCode>& slot = reg.codes[name];
  if (!slot) slot = std::make_unique<KeyCode>(number, letter, shiftCents);
  return *slot;
}

std::string KeyCode::calculateKeyCodeString(bool detailed) const {
  if (number_ == NO_NUMBER || letter_ == 0 || shift_ == NO_SHIFT) return std::string();
  char text[16];
  std::snprintf(text, sizeof(text), "%02d", number_);
  std::string out = text;
  char shown;
  if (detailed) shown = letter_ == 'I' ? 'B' : letter_;
  else shown = (letter_ == 'B' || letter_ == 'I' || letter_ == 'L' || letter_ == 'M') ? 'B' : 'A';
  out += shown;
  if (shift_ > 0) out += " +" + std::to_string(shift_);
  else if (shift_ < 0) out += " " + std::to_string(shift_);
  return out;
}
