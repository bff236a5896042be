/*
 * Keeps a table of controller scripts and matches devices against the identity each script
 * declares about itself. Loading a folder evaluates each script once, copies its answers into
 * plain fields and drops the engine again, so matching needs no JavaScript. getScript brings the
 * engine back from the remembered path when it is wanted. The engine pointer is guarded by a lock
 * in getScript and unload, but load takes none itself: it runs either under getScript's lock or on
 * a script not yet in the table.
 */
#include "controllers/QVControllerScript.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/QVLogging.h"
#include "common/Utf8.h"
#include "controllers/QVJavaScript.h"

TControllerScriptTable& controllerScripts() {
  // Built on first use and value-initialised, so each slot starts as null, which is what marks it
  // free.
  static TControllerScriptTable table{};
  return table;
}

namespace {

constexpr char kNone[] = "none";
constexpr int kLanguageVersion = 1;

void setText(char* field, char const* text) { utf8::copyBounded(field, QVControllerScript::kTextBytes, text); }

// The whole file; false when it cannot be read or is larger than the limit.
bool readWholeFile(char const* path, std::string& text) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  text.clear();
  char block[8192];
  size_t got = 0;
  bool tooLarge = false;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    // Checked before appending, so the text never grows past the limit; a file of exactly
    // kMaxFileBytes is still accepted.
    if (text.size() + got > static_cast<size_t>(QVControllerScript::kMaxFileBytes)) {
      tooLarge = true;
      break;
    }
    text.append(block, got);
  }
  // fread returns 0 both at the end of the file and on an error, so only ferror tells them apart.
  // It has to be asked before fclose.
  bool const failed = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLarge) QVLOG("error: js script '%s' is larger than %ld bytes", path, QVControllerScript::kMaxFileBytes);
  return !failed && !tooLarge;
}

bool startsWith(char const* text, char const* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

QVControllerScript::QVControllerScript() { resetIdentity(-1); }

QVControllerScript::~QVControllerScript() { clear(); }

void QVControllerScript::resetIdentity(int deviceType) {
  deviceType_ = deviceType;
  fileVersion_ = 0;
  // "none" stands for a name or id that the script does not give; the matching functions compare
  // against it like any other text.
  for (char* field : {friendlyName_, sysexId_, sysexId2_, inputName_, inputName2_, outputName_, outputName2_, hidName_})
    setText(field, kNone);
  midiVendor_ = midiProduct_ = midiVendor2_ = midiProduct2_ = 0;
  hidVendor_ = hidProduct_ = hidVendor2_ = hidProduct2_ = 0;
}

bool QVControllerScript::load(char const* path, bool readIdentityToo) {
  // The old engine goes first, so a load that fails at any later step leaves no engine rather than
  // an outdated one.
  engine_.reset();
  if (path == nullptr) return false;
  // Remembered before the file is read, so that getScript can try again after a failed read.
  path_ = path;
  if (!readIdentityToo) QVLOG("reloading script '%s'", path);
  std::string text;
  if (!readWholeFile(path, text)) {
    QVLOG("error reading js script '%s'", path);
    return false;
  }
  // A UTF-8 byte order mark is not part of the script: its three bytes are skipped by starting the
  // text at offset 3.
  bool const bom = text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0;
  engine_.reset(QVJavaScript::create(text.c_str() + (bom ? 3 : 0)));
  // Runs on reloads too, and before readIdentity calls into the script. On a reload getScript
  // holds engineLock_, so the hook must not call getScript or unload, which would lock the same
  // mutex again.
  if (engine_ != nullptr && setupHook) setupHook(*this);
  if (engine_ == nullptr || !engine_->isOk()) {
    // The engine has logged the line and column of the fault just before.
    QVLOG("error - script was not evaluated ok BOM=%d '%s'", bom ? 1 : 0, path);
    engine_.reset();
    return false;
  }
  // A reload does not ask for the identity again: the fields keep the answers of the first load,
  // even if the file has changed since.
  return !readIdentityToo || readIdentity();
}

// Returns the engine, evaluating the script again if unload has dropped it. The object keeps
// ownership, and the lock ends with this call, so the pointer is good only until the next unload,
// clear or load. Null means that there is no path or that the reload failed; a later call tries
// again.
QVJavaScript* QVControllerScript::getScript() {
  std::lock_guard<std::mutex> guard(engineLock_);
  if (engine_ != nullptr) return engine_.get();
  if (path_.empty()) {
    QVLOG("fatal error: could not reload script: empty filename");
    return nullptr;
  }
  // A copy, so that load is not handed a pointer into path_, the very string it assigns to.
  std::string const path = path_;
  if (!load(path.c_str(), false)) {
    QVLOG("fatal error: could not reload script '%s'", path.c_str());
    return nullptr;
  }
  return engine_.get();
}

void QVControllerScript::unload() {
  std::lock_guard<std::mutex> guard(engineLock_);
  engine_.reset();
}

void QVControllerScript::clear() {
  // unload alone can be undone by getScript; emptying the path as well makes the script
  // unavailable until the next load.
  unload();
  path_.clear();
  resetIdentity(-1);
}

int QVControllerScript::askInt(char const* function, int argument, int defaultValue) {
  int out = defaultValue;
  TJSParam param;
  param.intValue = argument;
  // A negative argument means that the function is called with none: askInt("getFileVersion", -1,
  // 0) passes no parameter, while an argument of 1 passes one.
  engine_->callFunctionGetResultAsInt(function, argument < 0 ? 0 : 1, &param, out, defaultValue);
  return out;
}

bool QVControllerScript::askText(char const* function, char* out) {
  char answer[QVJavaScript::kMaxTextBytes + 1];
  TJSParam param;
  param.intValue = 1;
  // On failure out is left untouched, so it keeps the "none" that resetIdentity put there.
  if (!engine_->callFunctionGetResultAsString(function, 1, &param, answer, kNone)) return false;
  setText(out, answer);
  return true;
}

// Needs a live engine. The version is asked first, and a mismatch drops the engine and makes load
// fail before any identity field is changed.
bool QVControllerScript::readIdentity() {
  int const version = askInt("getLanguageVersion", -1, -1);
  if (version != kLanguageVersion) {
    QVLOG("error - js script getLanguageVersion: %d ('%s' is no controller script of this version)", version,
          path_.c_str());
    engine_.reset();
    return false;
  }
  // Starts from type 0, which stands until the script answers "hid" below and makes it 1.
  // Resetting here also clears the answers of an earlier load.
  resetIdentity(0);
  fileVersion_ = askInt("getFileVersion", -1, 0);
  char answer[QVJavaScript::kMaxTextBytes + 1];
  if (engine_->callFunctionGetResultAsString("getControllerUserFriendlyName", 0, nullptr, answer, kNone))
    setText(friendlyName_, answer);
  if (engine_->callFunctionGetResultAsString("getControllerType", 0, nullptr, answer, "midi")) {
    if (std::strcmp(answer, "hid") == 0 || std::strcmp(answer, "HID") == 0 || std::strcmp(answer, "Hid") == 0)
      deviceType_ = 1;
  }
  midiVendor_ = askInt("getSupportedMidiDeviceVID", 1, 0);
  midiProduct_ = askInt("getSupportedMidiDevicePID", 1, 0);
  midiVendor2_ = askInt("getSupportedMidiDeviceVID2", 1, 0);
  midiProduct2_ = askInt("getSupportedMidiDevicePID2", 1, 0);
  hidVendor_ = askInt("getSupportedHidDeviceVID", 1, 0);
  hidProduct_ = askInt("getSupportedHidDevicePID", 1, 0);
  hidVendor2_ = askInt("getSupportedHidDeviceVID2", 1, 0);
  hidProduct2_ = askInt("getSupportedHidDevicePID2", 1, 0);
  askText("getSupportedHidDeviceName", hidName_);
  // A SysEx id takes precedence: when the script gives one, its input names are not asked for.
  // Second names are requested only after the first ones were answered.
  if (askText("getSupportedMidiSysExIdString", sysexId_)) {
    askText("getSupportedMidiSysExIdString2", sysexId2_);
    if (askText("getSupportedMidiDeviceNameForOutput", outputName_))
      askText("getSupportedMidiDeviceNameForOutput2", outputName2_);
  } else if (askText("getSupportedMidiDeviceNameForInput", inputName_) &&
             askText("getSupportedMidiDeviceNameForOutput", outputName_)) {
    askText("getSupportedMidiDeviceNameForInput2", inputName2_);
    askText("getSupportedMidiDeviceNameForOutput2", outputName2_);
  }
  return true;
}

bool QVControllerScript::matchesMIDI_USB(int vendor, int product) const {
  return (vendor == midiVendor_ && product == midiProduct_) || (vendor == midiVendor2_ && product == midiProduct2_);
}

bool QVControllerScript::matchesHID_USB(int vendor, int product) const {
  // Ids a script does not give are 0, so without this test a device reporting 0 and 0 would match
  // each script that names no HID device.
  if (vendor == 0 || product == 0) return false;
  return (vendor == hidVendor_ && product == hidProduct_) || (vendor == hidVendor2_ && product == hidProduct2_);
}

bool QVControllerScript::matchesMIDI_sysexid(char const* fullId) const {
  if (fullId == nullptr) return false;
  // The script's id need only be the beginning of the device's: "abc" matches "abc12". Unlike the
  // name comparisons below, case counts here.
  return startsWith(fullId, sysexId_) || startsWith(fullId, sysexId2_);
}

bool QVControllerScript::matchesMIDI_nameInput(char const* name) const {
  return name != nullptr && (strcasecmp(name, inputName_) == 0 || strcasecmp(name, inputName2_) == 0);
}

bool QVControllerScript::matchesMIDI_nameOutput(char const* name) const {
  return name != nullptr && (strcasecmp(name, outputName_) == 0 || strcasecmp(name, outputName2_) == 0);
}

int loadControllerScriptsFromFolder(char const* controllersFolder) {
  if (controllersFolder == nullptr) return 0;
  DIR* dir = ::opendir(controllersFolder);
  if (dir == nullptr) return 0;
  int loaded = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string const name = entry->d_name;
    // Four characters is the shortest usable name, as in "a.js". Names that start with a dot are
    // hidden files and are passed over.
    if (name.size() < 4 || name.compare(name.size() - 3, 3, ".js") != 0 || name[0] == '.') continue;
    std::string const path = std::string(controllersFolder) + "/" + name;
    struct stat info{};
    // Only files that are really in the folder: no links out of it.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // The search starts at the front for each file, so scripts already in the table stay and freed
    // slots are used again. When no slot is free, the remaining files are not read.
    int slot = 0;
    while (slot < QVControllerScript::kTableSlots && controllerScripts()[slot] != nullptr) ++slot;
    if (slot == QVControllerScript::kTableSlots) break;
    auto script = std::make_unique<QVControllerScript>();
    // A file that fails to load is destroyed with its unique_ptr and takes no slot.
    if (!script->load(path.c_str(), true)) continue;
    // The identity fields and the path survive this, so a waiting script costs no engine.
    script->unload();
    // From here the table owns the script, until deleteAllControllerScripts deletes it.
    controllerScripts()[slot] = script.release();
    ++loaded;
  }
  ::closedir(dir);
  return loaded;
}

void deleteAllControllerScripts() {
  for (QVControllerScript*& script : controllerScripts()) {
    delete script;
    // Marks the slot as free for the next folder load and keeps a second call from deleting twice.
    // Script pointers taken from the table earlier are invalid from now on.
    script = nullptr;
  }
}
