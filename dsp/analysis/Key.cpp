/*
 * Turns a key given as text, or as root and mode, into a shared object, and that object back into
 * note names and wheel codes. Text is parsed into a root and a mode and handed to the factory,
 * which wraps the root into one octave and looks the key up in a locked registry. A key splits its
 * root into note and shift once, at construction, and the printers and the wheel code read that
 * split. Requests without a usable root end at the single NO_KEY object, which stands outside the
 * registry.
 */
#include "dsp/analysis/Key.h"

#include "dsp/analysis/KeyCode.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr const char* MAJOR_NAMES[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
constexpr const char* MINOR_NAMES[12] = {"Am",  "A#m", "Bm",  "Cm",  "C#m", "Dm",
                                         "D#m", "Em",  "Fm",  "F#m", "Gm",  "G#m"};

// Wheel numbers by root pitch class (0 = A).
constexpr int MINOR_WHEEL[12] = {8, 3, 10, 5, 12, 7, 2, 9, 4, 11, 6, 1};
constexpr int MAJOR_WHEEL[12] = {11, 6, 1, 8, 3, 10, 5, 12, 7, 2, 9, 4};

// The note-name roots of the letters a to g, in semitones above A.
constexpr int LETTER_ROOT[7] = {0, 2, 3, 5, 7, 8, 10};

// Digit runs longer than this are cut short: no key text needs them, and it keeps the
// arithmetic far from overflow whatever the input.
constexpr int MAX_DIGITS = 6;

// The result runs from -0.5 up to, but not including, 11.5, so 11.7 becomes -0.3. NO_ROOT is
// tested before the wrap, which would turn -1000000 into 8, a real root.
float normalisedRoot(float root) {
  if (root == Key::NO_ROOT || !std::isfinite(root)) return Key::NO_ROOT;
  root = std::fmod(root, 12.0f);
  while (root < -0.5f) root += 12.0f;
  while (root >= 11.5f) root -= 12.0f;
  return root;
}

// Steps off either end come round again: 13 gives 1, 0 gives 12, -1 gives 11.
int wrapWheel(int number) {
  while (number < 1) number += 12;
  while (number > 12) number -= 12;
  return number;
}

// Reads the digit run at `pos` (at most MAX_DIGITS of it) and moves `pos` past the whole run.
int readNumber(const std::string& text, size_t& pos) {
  int value = 0;
  int digits = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    // Digits past the limit are dropped but still consumed: 12345678 gives 123456 and leaves `pos`
    // after the 8.
    if (digits++ < MAX_DIGITS) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return value;
}

// The pitch class whose minor wheel number is `number` (1 gives G#, 8 gives A, 12 gives C#).
int minorRootOfWheel(int number) {
  for (int pc = 0; pc < 12; ++pc)
    if (MINOR_WHEEL[pc] == number) return pc;
  return 0;
}

struct KeyRegistry {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<Key>> keys;
};

KeyRegistry& registry() {
  // Never destroyed: references handed out stay valid for the whole life of the process.
  static KeyRegistry* instance = new KeyRegistry;
  return *instance;
}

}  // namespace

const Key Key::NO_KEY(Key::NO_ROOT, Key::UNKNOWN_MODE);

int shiftCents(float shiftSemitones) { return static_cast<int>(std::lround(shiftSemitones * 100.0f)); }

bool StringUtil_substring(const char* needle, const char* haystack) {
  if (needle == nullptr || haystack == nullptr) return false;
  for (const char* start = haystack;; ++start) {
    const char* h = start;
    const char* n = needle;
    while (*n != '\0' && *h != '\0' &&
           std::tolower(static_cast<unsigned char>(*h)) == std::tolower(static_cast<unsigned char>(*n))) {
      ++h;
      ++n;
    }
    // Testing the needle's end before the text's end lets a match that finishes on the last
    // character count, and lets an empty needle match even an empty text.
    if (*n == '\0') return true;
    if (*start == '\0') return false;
  }
}

ShiftedKeyNotation::ShiftedKeyNotation(float root) {
  if (root == Key::NO_ROOT) return;
  for (int i = 0; i < 12; ++i) {
    float b = root - static_cast<float>(i);
    if (b >= 11.0f) b -= 12.0f;
    else if (b <= -11.0f) b += 12.0f;
    // The last match wins, so a root halfway between two notes takes the upper one.
    if (static_cast<int>(b) == 0) {
      pitchClass = static_cast<uint8_t>(i);
      shift = b;
    }
  }
}

// The notation is built from the already wrapped `root_`, not from the argument, so `root_` must
// stay declared before `notation_`: members are initialised in the order of declaration.
Key::Key(float root, uint8_t mode)
    : root_(normalisedRoot(root)), mode_(mode), notation_(root_) {}

// UNKNOWN_MODE counts as not minor, so such a key takes the major names and the major wheel
// numbers.
bool Key::isMinor() const {
  return mode_ == AEOLIAN || mode_ == DORIAN || mode_ == PHRYGIAN || mode_ == LOCRIAN;
}

const char* Key::modeName(uint8_t mode) {
  static constexpr const char* NAMES[7] = {"ionian", "aeolian", "lydian", "mixolydian",
                                           "dorian", "phrygian", "locrian"};
  return mode < 7 ? NAMES[mode] : "UNKNOWN";
}

const Key& Key::checkFactory(float root, uint8_t mode) {
  root = normalisedRoot(root);
  if (root == NO_ROOT) return NO_KEY;
  char name[32];
  // The registry name holds the root in whole cents, so roots that round to the same cent share
  // one key: 3.001 and 3.004 both give 300, and the object keeps the root of whichever was asked
  // for first.
  std::snprintf(name, sizeof(name), "%d,%d", static_cast<int>(std::lround(root * 100.0f)), mode);
  KeyRegistry& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  // A first request makes an empty slot here and fills it under the same hold of the lock, so two
  // threads cannot both build one key.
  std::unique_ptr<Key>& slot = reg.keys[name];
  if (!slot) slot = std::make_unique<Key>(root, mode);
  return *slot;
}

const Key& Key::getKey(std::string_view input) {
  if (input.empty()) return NO_KEY;
  std::string text(input);

  // The shift is written in cents, as the printers write it.
  float shift = 0.0f;
  size_t sign = text.find('+');
  bool negative = false;
  if (sign == std::string::npos) {
    sign = text.find('-');
    negative = sign != std::string::npos;
  }
  if (sign != std::string::npos) {
    size_t digit = text.find_first_of("0123456789", sign + 1);
    if (digit != std::string::npos) {
      int cents = readNumber(text, digit);
      shift = static_cast<float>(negative ? -cents : cents) / 100.0f;
    }
    // Keeps whatever follows the sign out of the note and mode searches below; the sign itself
    // stays in the text.
    text.resize(sign + 1);
  }

  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  if (text.empty()) return NO_KEY;

  float root = NO_ROOT;
  uint8_t mode = UNKNOWN_MODE;
  bool haveWheel = false;
  size_t pos = 0;
  if (std::isdigit(static_cast<unsigned char>(text[0]))) {
    int number = readNumber(text, pos);
    // A character must follow the number: a bare "8" goes on to the note branch, finds no letter
    // there and ends as NO_KEY.
    if (pos < text.size() && number >= 1 && number <= 12) {
      haveWheel = true;
      // Keys under one number share their notes, so each letter is a fixed step from the minor
      // root: 8A is A (0), 8I is C (3), 8D is D (5). 8L gives -4, which the factory wraps to 8, F.
      // These steps must stay the inverse of the wheel offsets in `getKeyCode`.
      int pc = minorRootOfWheel(number);
      switch (text[pos]) {
        case 'a': mode = AEOLIAN; break;
        case 'b':
        case 'i': mode = IONIAN; pc += 3; break;
        case 'c': mode = LOCRIAN; pc += 2; break;
        case 'd': mode = DORIAN; pc += 5; break;
        case 'l': mode = LYDIAN; pc -= 4; break;
        case 'm': mode = MIXOLYDIAN; pc -= 2; break;
        case 'p': mode = PHRYGIAN; pc -= 5; break;
        default: mode = UNKNOWN_MODE; break;
      }
      root = static_cast<float>(pc);
    }
  }
  if (!haveWheel) {
    char c = text[0];
    if (c >= 'a' && c <= 'g') {
      int pc = LETTER_ROOT[c - 'a'];
      for (size_t i = 1; i < text.size(); ++i) {
        // Accidentals add up: "bbm" starts at 2 for its first letter and drops to 1, A#.
        if (text[i] == '#') ++pc;
        else if (text[i] == 'b') --pc;
      }
      if (pc < 0) pc += 12;
      root = static_cast<float>(pc);
    }
    const char* t = text.c_str();
    bool minor = StringUtil_substring("m", t) && !StringUtil_substring("major", t) &&
                 !StringUtil_substring("mix", t);
    mode = minor ? AEOLIAN : IONIAN;
  }
  if (root == NO_ROOT) return NO_KEY;
  root += shift;

  const char* t = text.c_str();
  // A mode spelled out overrides the one read so far, from a wheel letter too. "mix" has to be
  // tested before "lyd", because "mixolydian" contains both.
  if (StringUtil_substring("dor", t)) mode = DORIAN;
  else if (StringUtil_substring("phr", t)) mode = PHRYGIAN;
  else if (StringUtil_substring("mix", t)) mode = MIXOLYDIAN;
  else if (StringUtil_substring("lyd", t)) mode = LYDIAN;
  else if (StringUtil_substring("loc", t)) mode = LOCRIAN;

  return checkFactory(root, mode);
}

void Key::appendMode(std::string& out) const { out += modeName(mode_); }

void Key::appendShift(std::string& out) const {
  int cents = shiftCents(notation_.shift);
  // A negative number brings its own minus sign, so only the plus is written out.
  if (cents > 0) out += " +" + std::to_string(cents);
  else if (cents < 0) out += " " + std::to_string(cents);
}

std::string Key::getKeyNotationSharp(bool withMode) const {
  if (!hasRoot()) return std::string();
  std::string out = isMinor() ? MINOR_NAMES[notation_.pitchClass] : MAJOR_NAMES[notation_.pitchClass];
  if (withMode) {
    out += ' ';
    appendMode(out);
  }
  appendShift(out);
  return out;
}

const KeyCode& Key::getKeyCode() const {
  if (!hasRoot()) return KeyCode::NO_KEYCODE;
  int pc = notation_.pitchClass;
  int number = isMinor() ? MINOR_WHEEL[pc] : MAJOR_WHEEL[pc];
  char letter = isMinor() ? 'A' : 'B';
  // Moves the number from that of the plain minor or major key on this root to that of the keys
  // sharing its notes: D dorian starts at 7 and becomes 8, like A minor and C major. G# locrian
  // goes from 1 to -1, which wraps to 11.
  switch (mode_) {
    case IONIAN: letter = 'I'; break;
    case LYDIAN: number += 1; letter = 'L'; break;
    case MIXOLYDIAN: number -= 1; letter = 'M'; break;
    case DORIAN: number += 1; letter = 'D'; break;
    case PHRYGIAN: number -= 1; letter = 'P'; break;
    case LOCRIAN: number -= 2; letter = 'C'; break;
    default: break;
  }
  return KeyCode::getKeyCode(wrapWheel(number), letter, shiftCents(notation_.shift));
}
