/*
 * Keeps the settings in a map guarded by a mutex and moves them to and from the preferences file.
 * The setters build a typed setting and meet in store, which changes the map under the lock and
 * reports the change after releasing it; the getters copy a value out through lookup. Loading
 * builds a separate map, swaps it in and then replays it to the callback. Saving writes from a
 * snapshot without the lock and uses a change counter to notice what was set meanwhile.
 */
#include "gui/QVPreferences.h"

#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string_view>
#include <utility>

#include "common/AtomicFile.h"
#include "common/NumberText.h"
#include "common/UserNotices.h"
#include "common/Utf8.h"
#include "common/XMLHelpers.h"

namespace {

// Shared by setValue and loadAll, so text from the file is held to the same size limit as text set
// at run time.
TQVSetting makeText(char const* value) {
  TQVSetting s;
  s.type = QVPreferenceText;
  utf8::copyBounded(s.textValue, sizeof s.textValue, value ? value : "");
  return s;
}

}  // namespace

// Nothing is read here; the store is empty until loadAll or a setter fills it. A null callback is
// allowed: changes and loads then go unreported.
QVPreferences::QVPreferences(char const* path, QVPreferenceCallback callback)
    : path_(path ? path : ""), callback_(callback) {}

// The overload chosen fixes the stored type. Passing 1.0f for a name that held an int turns it
// into a float, and the int getter then reports it as missing.
void QVPreferences::setValue(char const* name, int value, int onlyIfMissing, bool fromDialog, bool fromLoad) {
  TQVSetting s;
  s.type = QVPreferenceInt;
  s.intValue = value;
  store(name, s, onlyIfMissing, fromDialog, fromLoad);
}

void QVPreferences::setValue(char const* name, float value, int onlyIfMissing, bool fromDialog, bool fromLoad) {
  TQVSetting s;
  s.type = QVPreferenceFloat;
  s.floatValue = value;
  store(name, s, onlyIfMissing, fromDialog, fromLoad);
}

void QVPreferences::setValue(char const* name, char const* value, int onlyIfMissing, bool fromDialog,
                             bool fromLoad) {
  store(name, makeText(value), onlyIfMissing, fromDialog, fromLoad);
}

void QVPreferences::store(char const* name, TQVSetting const& setting, int onlyIfMissing, bool fromDialog,
                          bool fromLoad) {
  if (name == nullptr) return;
  std::string key(name);
  {
    // The test for an existing name and the write share one lock, so of two threads setting the
    // same missing name only the first succeeds. The inner block ends the lock before notify runs.
    std::lock_guard<std::mutex> lock(mutex_);
    if (onlyIfMissing && settings_.count(key) != 0) return;
    if (!fromLoad) unreadSecrets_.erase(key);  // the user's new value replaces the lost one
    // Replaces the whole setting, type included. The store counts as changed even when the new
    // value equals the old one.
    settings_[key] = setting;
    dirty_ = true;
    ++changeCount_;
  }
  notify(key, setting, fromDialog, fromLoad);
}

void QVPreferences::notify(std::string const& name, TQVSetting const& setting, bool fromDialog, bool fromLoad) {
  if (callback_ == nullptr) return;
  // Only the argument that matches the type carries the value; the others are 0 or "". The name
  // and text pointers reach into the caller's locals, so a callback that needs them later must
  // copy them.
  callback_(this, name.c_str(), setting.type, setting.type == QVPreferenceInt ? setting.intValue : 0,
            setting.type == QVPreferenceFloat ? setting.floatValue : 0.0f,
            setting.type == QVPreferenceText ? setting.textValue : "", fromDialog, fromLoad);
}

bool QVPreferences::lookup(char const* name, QVPreferenceType type, TQVSetting& out) const {
  if (name == nullptr) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = settings_.find(name);
  if (it == settings_.end() || it->second.type != type) return false;
  // Copied while the lock is held, so the caller can use the value after another thread has
  // changed or removed the entry.
  out = it->second;
  return true;
}

bool QVPreferences::getValue(char const* name, char* out, size_t outBytes) const {
  if (out == nullptr || outBytes == 0) return false;
  TQVSetting s;
  if (!lookup(name, QVPreferenceText, s)) {
    out[0] = 0;
    return false;
  }
  utf8::copyBounded(out, outBytes, s.textValue);
  return true;
}

bool QVPreferences::getValue(char const* name, int& out) const {
  TQVSetting s;
  bool found = lookup(name, QVPreferenceInt, s);
  // A miss overwrites out with 0, so a fallback placed there beforehand is lost; callers must go
  // by the return value.
  out = found ? s.intValue : 0;
  return found;
}

bool QVPreferences::getValue(char const* name, float& out) const {
  TQVSetting s;
  bool found = lookup(name, QVPreferenceFloat, s);
  out = found ? s.floatValue : 0.0f;
  return found;
}

QVPreferenceType QVPreferences::getValueType(char const* name) const {
  if (name == nullptr) return QVPreferenceNone;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = settings_.find(name);
  // QVPreferenceNone doubles as the answer for "not set", which is how the dialog asks whether a
  // key has a value.
  return it == settings_.end() ? QVPreferenceNone : it->second.type;
}

bool QVPreferences::isDirty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dirty_;
}

bool QVPreferences::loadAll(char const* path) {
  std::string file = path ? path : path_;
  xmlDoc* doc = nullptr;
  xmlNode* root = nullptr;
  sweepWriteLeftovers(folderOfPath(file));
  // On failure the map is left as it was and nothing is replayed, so settings made earlier
  // survive.
  if (!openXMLFile(file.c_str(), "preferences", &doc, &root, 0, 0)) {
    // A missing file is a first start; one that is there but unreadable holds settings the
    // defaults must not replace unseen.
    if (::access(file.c_str(), F_OK) == 0) unreadable_.markUnreadable(file);
    return false;
  }

  // Read into a fresh map so that no callback runs while the file is read, and a reader on
  // another thread sees either the old or the new settings.
  std::map<std::string, TQVSetting> loaded;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    unreadSecrets_.clear();
  }
  for (xmlNode* n = root->children; n != nullptr; n = n->next) {
    // The line breaks between entries are nodes of their own in the parsed tree; the type test
    // drops them before the name is compared.
    if (n->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<char const*>(n->name), "pref") != 0) continue;
    int type = decodeIntNode(n, "type");
    std::string name = decodeStrNode2(n, "name").toStdString();
    if (name.empty()) continue;
    TQVSetting s;
    if (type == QVPreferenceText) {
      bool found = false;
      QVString value = decodeStrNode2(n, "value", &found);
      // An absent value attribute drops the entry, but an empty one does not. That matters for
      // secrets, because saveAll writes a reference with an empty value.
      if (!found) continue;
      if (decodeStrNode2(n, "secret").toStdString() == kSecretReference) s = resolveSecret(name);
      else s = makeText(value.toStdString().c_str());
    } else if (type == QVPreferenceFloat) {
      s.type = QVPreferenceFloat;
      s.floatValue = decodeFloatNode(n, "value");
    } else if (type == QVPreferenceInt) {
      s.type = QVPreferenceInt;
      s.intValue = decodeIntNode(n, "value");
    } else {
      continue;
    }
    loaded[name] = s;  // a repeated name keeps its last value
  }
  closeXMLFile(doc);
  // Has to come before the swap: afterwards loaded holds the previous settings, not those of the
  // file.
  narrowIfSecretsInClear(file, loaded);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.swap(loaded);
    // The next save therefore writes even if nobody changes a setting, which gives a secret read
    // in clear its chance to move to the keeper.
    dirty_ = true;
    ++changeCount_;
  }
  if (callback_ == nullptr) return true;

  // Replay in name order. The callback may add, rewrite or remove settings: each step looks
  // up the next name after the one just replayed in the map as it is now, so a setting added
  // under a later name is replayed too and one under an earlier name is not.
  std::string last;
  bool first = true;
  for (;;) {
    std::string name;
    TQVSetting s;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The position is found again by name in each round, because an iterator kept across the
      // callback could be invalid by then. After "PitchRange", a newly added "Random" is still
      // visited, while a new "KeyLockA" is not.
      auto it = first ? settings_.begin() : settings_.upper_bound(last);
      if (it == settings_.end()) break;
      name = it->first;
      s = it->second;
    }
    first = false;
    notify(name, s, false, true);
    last = name;
  }
  return true;
}

bool QVPreferences::saveAll(char const* path) {
  std::string file = path ? path : path_;
  std::map<std::string, TQVSetting> snapshot;
  uint64_t version;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // True means nothing was left to save. This also holds for an explicit path: an unchanged
    // store writes no file there.
    if (!dirty_) return true;
    snapshot = settings_;
    version = changeCount_;
  }
  if (!unreadable_.keepBeforeSaving(file)) return false;
  // Must run before the writing starts: it may alter the snapshot, and the names it returns decide
  // which values are left out below.
  std::set<std::string> const referenced = placeSecrets(snapshot, file);
  // Without a secret store the file holds the broadcast password: owner only, always.
  QVXmlFileWriter writer(file, 0600);
  std::ostream& out = writer.out();
  out << "<preferences version=\"100\">\n";
  for (auto const& [name, s] : snapshot) {
    out << "\t<pref name=\"" << EscapeStrForXML(name) << "\" value=\"";
    if (s.type == QVPreferenceInt) {
      out << numtext::fromInt(s.intValue);
    } else if (s.type == QVPreferenceFloat) {
      out << numtext::fromDouble(s.floatValue, 4);
    } else if (referenced.count(name) == 0) {
      out << EscapeStrForXML(s.textValue);
    }
    // The enum's numbers are part of the file format (1 int, 2 float, 3 text). Renumbering
    // QVPreferenceType would make existing files load wrongly.
    out << "\" type=\"" << static_cast<int>(s.type) << "\"";
    if (referenced.count(name) != 0) out << " secret=\"" << kSecretReference << "\"";
    out << " />\n";
  }
  out << "</preferences>\n";
  bool const saved = writer.commit();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!saved) {
    // exchange returns the old flag while setting it, so only the first failure in a row posts the
    // notice.
    if (!std::exchange(saveFailureTold_, true))
      postUserNotice("The settings could not be saved to '" + file + "'. They are kept and saved again at the next change.");
    return false;
  }
  saveFailureTold_ = false;
  // If the snapshot was taken at count 12 and a setter ran during the write, the count is now 13:
  // the store stays dirty and the next save picks up that change.
  if (changeCount_ == version) dirty_ = false;
  return true;
}
