// Musical keys as the key detector names them: a root in semitones above A (possibly between
// two notes), a mode, and the readable names and wheel codes of the key.
//
// Keys are shared, immutable objects: one per distinct (root, mode), created on first request
// and kept until the process exits, so callers hold plain references. Creation is serialised
// by one lock, which lets several analyser threads ask for keys at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class KeyCode;

// A root split into the nearest note (0 = A ... 11 = G#) and what is left over (semitones).
struct ShiftedKeyNotation {
  explicit ShiftedKeyNotation(float root);
  uint8_t pitchClass = 0;
  float shift = 0.0f;
};

class Key {
 public:
  enum Mode : uint8_t {
    IONIAN = 0, AEOLIAN = 1, LYDIAN = 2, MIXOLYDIAN = 3, DORIAN = 4, PHRYGIAN = 5, LOCRIAN = 6,
    UNKNOWN_MODE = 255
  };
  static constexpr float NO_ROOT = -1000000.0f;

  static const Key NO_KEY;

  // Reads a note name ("Bbm", "g dorian"), a wheel code ("8A", "10B -20") and an optional shift
  // in cents. Texts without a recognisable root give NO_KEY.
  static const Key& getKey(std::string_view text);
  static const Key& checkFactory(float root, uint8_t mode);

  Key(float root, uint8_t mode);

  float root() const { return root_; }
  uint8_t mode() const { return mode_; }
  bool hasRoot() const { return root_ != NO_ROOT; }
  bool isMinor() const;
  const ShiftedKeyNotation& notation() const { return notation_; }

  // "C#m", "C#m dorian", "A +20"; empty for a key without root.
  std::string getKeyNotationSharp(bool withMode) const;
  std::string getPreferredKeyNotation() const { return getKeyNotationSharp(false); }
  void appendMode(std::string& out) const;
  void appendShift(std::string& out) const;

  const KeyCode& getKeyCode() const;

  static const char* modeName(uint8_t mode);

 private:
  float root_;
  uint8_t mode_;
  ShiftedKeyNotation notation_;
};

// A shift of at most a semitone as whole cents, rounded so that printing and reading agree.
int shiftCents(float shiftSemitones);

// Case-insensitive containment test; false when either text is null.
bool StringUtil_substring(const char* needle, const char* haystack);
