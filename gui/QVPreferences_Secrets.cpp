// Settings that skin scripts may not read, and where their values are kept.
#include <sys/stat.h>

#include <vector>

#include "common/QVLogging.h"
#include "common/UserNotices.h"
#include "common/Utf8.h"
#include "gui/QVPreferences.h"
#include "gui/QVSecretKeeper.h"

void QVPreferences::markSecret(char const* name) {
  if (name == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  secrets_.insert(name);
}

bool QVPreferences::isSecret(char const* name) const {
  if (name == nullptr) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return secrets_.count(name) != 0;
}

bool QVPreferences::getValueForScript(char const* name, char* out, size_t outBytes) const {
  // For a secret the script gets an empty text, and the result only tells whether a text setting
  // of that name exists. isSecret has released mutex_ by the time the other getters run.
  if (!isSecret(name)) return getValue(name, out, outBytes);
  if (out == nullptr || outBytes == 0) return false;
  out[0] = 0;
  return getValueType(name) == QVPreferenceText;
}

void QVPreferences::setSecretKeeper(QVSecretKeeper* keeper) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Not owned. The pointer is used after the lock is released, so the keeper must outlive any load
  // or save in progress.
  keeper_ = keeper;
}

TQVSetting QVPreferences::resolveSecret(std::string const& name) {
  QVSecretKeeper* keeper;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the pointer is read under the lock; the keeper is asked without it, so a slow desktop
    // store does not hold up other users of the settings.
    keeper = keeper_;
  }
  std::optional<std::string> value;
  if (keeper != nullptr && keeper->available()) value = keeper->lookup(name);
  // Comes back as text either way, empty when the keeper gave nothing. unreadSecrets_ then tells
  // placeSecrets that this emptiness is not the user's doing.
  TQVSetting s;
  s.type = QVPreferenceText;
  std::lock_guard<std::mutex> lock(mutex_);
  if (value) {
    utf8::copyBounded(s.textValue, sizeof s.textValue, value->c_str());
    // Records what the keeper holds, so that a save can skip storing an unchanged value.
    keptSecrets_[name] = *value;
  } else {
    // The reference is written again until the user sets a new value: the secret itself may
    // still be in a store that is only away for now.
    unreadSecrets_.insert(name);
    QVLOG("error: the setting %s is kept in the desktop's secret store, which did not give it", name.c_str());
    postUserNotice("The broadcast password could not be read from the desktop's keyring; it is left there. "
                   "Unlock the keyring and restart, or enter the password again.");
  }
  return s;
}

void QVPreferences::narrowIfSecretsInClear(std::string const& file,
                                           std::map<std::string, TQVSetting> const& loaded) const {
  bool inClear = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::string const& name : secrets_) {
      auto it = loaded.find(name);
      // A secret counts as being in clear when its loaded text is not empty and it did not pass
      // through resolveSecret, which puts each name into one of the two sets. The secrets must
      // therefore be resolved first.
      inClear = inClear || (it != loaded.end() && it->second.type == QVPreferenceText && it->second.textValue[0] != 0 &&
                            unreadSecrets_.count(name) == 0 && keptSecrets_.count(name) == 0);
    }
  }
  struct stat info;
  // Mode 0644 has 044 in common with 077, so it goes on and becomes 0600; a file already at 0600
  // returns here.
  if (!inClear || ::stat(file.c_str(), &info) != 0 || (info.st_mode & 077) == 0) return;
  if (::chmod(file.c_str(), info.st_mode & 07700) != 0) QVLOG("error: could not make '%s' readable by its owner only", file.c_str());
}

// Returns the names that the file should hold as references. The secret values in the snapshot are
// left as they are.
std::set<std::string> QVPreferences::placeSecrets(std::map<std::string, TQVSetting>& snapshot,
                                                  std::string const& file) {
  QVSecretKeeper* keeper;
  std::vector<std::string> names;
  std::set<std::string> referenced;
  std::map<std::string, std::string> kept;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    keeper = keeper_;
    kept = keptSecrets_;
    for (std::string const& name : secrets_) {
      auto it = snapshot.find(name);
      if (it == snapshot.end() || it->second.type != QVPreferenceText) continue;
      if (it->second.textValue[0] == 0 && unreadSecrets_.count(name) != 0) referenced.insert(name);
      else names.push_back(name);
    }
  }
  // With nothing to place, the keeper is not even asked.
  bool const available = !names.empty() && keeper != nullptr && keeper->available();
  bool inClear = false;
  for (std::string const& name : names) {
    std::string const value = snapshot[name].textValue;
    // The last value known to be in the keeper. An equal one is not stored again; a new one that
    // cannot be stored counts as being in clear.
    auto const was = kept.find(name);
    if (value.empty()) {
      // Cleared by the user: nothing of it may linger in the keyring.
      if (was != kept.end() && available && keeper->clear(name)) kept.erase(was);
    } else if (available && ((was != kept.end() && was->second == value) || keeper->store(name, value))) {
      kept[name] = value;
      referenced.insert(name);
    } else {
      inClear = true;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    keptSecrets_ = kept;
  }
  // Called after the lock is released, because tellSecretsInClear takes mutex_ itself.
  if (inClear) tellSecretsInClear(snapshot, file);
  return referenced;
}

// Once for good: the answer is itself a setting, saved with this very snapshot.
void QVPreferences::tellSecretsInClear(std::map<std::string, TQVSetting>& snapshot, std::string const& file) {
  auto const told = snapshot.find(kClearSecretToldKey);
  if (told != snapshot.end() && told->second.type == QVPreferenceInt && told->second.intValue != 0) return;
  TQVSetting flag;
  flag.type = QVPreferenceInt;
  flag.intValue = 1;
  snapshot[kClearSecretToldKey] = flag;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set in the live settings too; otherwise the next snapshot would lack the flag and the notice
    // would come again.
    settings_[kClearSecretToldKey] = flag;
  }
  postUserNotice("No desktop keyring (Secret Service) is running, so the broadcast password is stored unencrypted in '" +
                 file + "', which only you can read.");
}
