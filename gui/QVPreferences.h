// QVPreferences: the one settings store. Every setting is a typed value under a name; each
// change is reported to one change callback, and the whole store is loaded from and saved to
// the preferences file.
//
// Threads: the main thread (dialog, start-up, shutdown) and the render thread (script API,
// actions) both read and write. A lock guards the map for the length of each map operation
// only; it is never held while the callback runs, because the callback re-enters setValue
// and may wait on other threads. The callback runs on the thread that changed the value.
//
// Secrets (the broadcast password) go to the desktop's secret store where one runs, and the
// file holds only a reference to them; where none runs they stay in the file, which is always
// written readable by its owner only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "common/UnreadableFile.h"

class QVSecretKeeper;

enum QVPreferenceType : int32_t {
  QVPreferenceNone = 0,
  QVPreferenceInt = 1,
  QVPreferenceFloat = 2,
  QVPreferenceText = 3,
};

struct TQVSetting {
  static constexpr size_t kTextBytes = 128;  // up to 127 bytes of UTF-8 and the terminator
  QVPreferenceType type = QVPreferenceNone;
  int32_t intValue = 0;
  float floatValue = 0.0f;
  char textValue[kTextBytes] = {};
};

using QVPreferenceCallback = void (*)(void* store, char const* name, QVPreferenceType type, int intValue,
                                      float floatValue, char const* textValue, bool fromDialog, bool fromLoad);

class QVPreferences {
 public:
  QVPreferences(char const* path, QVPreferenceCallback callback);
  QVPreferences(QVPreferences const&) = delete;
  QVPreferences& operator=(QVPreferences const&) = delete;

  // With onlyIfMissing non-zero and the name present nothing happens at all. Otherwise the
  // value replaces any earlier one (and its type), the store becomes dirty and the callback
  // is called once. Text is cut to 127 bytes on a character boundary; null text stores "".
  void setValue(char const* name, int value, int onlyIfMissing, bool fromDialog, bool fromLoad);
  void setValue(char const* name, float value, int onlyIfMissing, bool fromDialog, bool fromLoad);
  void setValue(char const* name, char const* value, int onlyIfMissing, bool fromDialog, bool fromLoad);

  // Getters never convert between types: another type counts as missing (false, and 0 or "").
  // The text getter writes at most outBytes bytes (128 hold any setting), cut on a character
  // boundary; nothing is written for a null buffer or a size of 0.
  bool getValue(char const* name, char* out, size_t outBytes) const;
  bool getValue(char const* name, int& out) const;
  bool getValue(char const* name, float& out) const;
  QVPreferenceType getValueType(char const* name) const;

  // A null path means the store's own path. loadAll replays every setting to the callback in
  // ascending byte order of the names; saveAll writes only when something changed. A file
  // that is there but cannot be read is kept as a dated copy before the first save over it,
  // and the save is refused while that copy cannot be made. A save that fails tells the user
  // once (a notice), until a save succeeds again; the changes stay to be saved.
  bool loadAll(char const* path);
  bool saveAll(char const* path);

  bool isDirty() const;

  // --- Secrets (QVPreferences_Secrets.cpp) ---
  // A secret (a password) is kept and saved like any other setting but never handed to skin
  // scripts: getValueForScript reads it as "". Never log a secret's value.
  void markSecret(char const* name);
  bool isSecret(char const* name) const;
  bool getValueForScript(char const* name, char* out, size_t outBytes) const;
  // Where secrets are kept instead of the file, when it is available: a save stores each
  // secret there and writes a reference (secret="desktop") in its place, and a load looks a
  // reference up there. A secret found in clear in the file (as older versions wrote it) is
  // read and moves to the keeper at the next save. Without a keeper, or while it is not
  // available, secrets are written in clear, and the user is told so once. Set before loadAll.
  void setSecretKeeper(QVSecretKeeper* keeper);
  // The setting that remembers the user was told a password is stored unencrypted.
  static constexpr char const* kClearSecretToldKey = "PasswordInFileNoticeShown";

 private:
  void store(char const* name, TQVSetting const& setting, int onlyIfMissing, bool fromDialog, bool fromLoad);
  bool lookup(char const* name, QVPreferenceType type, TQVSetting& out) const;
  void notify(std::string const& name, TQVSetting const& setting, bool fromDialog, bool fromLoad);
  // Save: hands the snapshot's secrets to the keeper; the names to write as a reference.
  std::set<std::string> placeSecrets(std::map<std::string, TQVSetting>& snapshot, std::string const& file);
  void tellSecretsInClear(std::map<std::string, TQVSetting>& snapshot, std::string const& file);
  // Load: the value a reference stands for ("" when the keeper has none to give).
  TQVSetting resolveSecret(std::string const& name);
  // Load: a file from before the secret store, readable by others, is made the owner's only.
  void narrowIfSecretsInClear(std::string const& file, std::map<std::string, TQVSetting> const& loaded) const;
  static constexpr char const* kSecretReference = "desktop";

  std::string path_;
  QVPreferenceCallback callback_;
  QVUnreadableFile unreadable_{"preferences"};

  mutable std::mutex mutex_;  // guards everything below
  std::map<std::string, TQVSetting> settings_;  // byte order of names, as the replay needs
  bool dirty_ = false;
  uint64_t changeCount_ = 0;  // lets a save tell whether a change slipped in while it wrote
  bool saveFailureTold_ = false;
  std::set<std::string> secrets_;
  QVSecretKeeper* keeper_ = nullptr;
  std::map<std::string, std::string> keptSecrets_;  // what the keeper holds, as last stored or read
  std::set<std::string> unreadSecrets_;  // references the keeper could not answer: written again
};
