// QVControllerScript: one controller script file, a JavaScript description of a hardware
// controller: which devices it serves (USB ids, MIDI port names, the SysEx identity reply,
// MIDI or HID) and how it answers their messages and the engine's notifications. It loads
// the file into its own script engine, reads the identity once, and answers the matching
// questions a controller instance asks while it looks for its script.
//
// Scripts are code from outside: they run in an engine with no host functions beyond those
// the set-up hook adds (none here), and the only table loader reads them from the per-user
// Controllers folder, nowhere else.
//
// Threads: loaded on the thread that reloads the controllers; matching runs there and on the
// MIDI thread (SysEx identification), calls into the engine on the render thread.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QVJavaScript;

class QVControllerScript {
 public:
  static constexpr int kTextBytes = 128;  // identity answers are cut to this (with the zero)
  static constexpr long kMaxFileBytes = 4L << 20;
  static constexpr int kTableSlots = 256;

  QVControllerScript();
  ~QVControllerScript();
  QVControllerScript(QVControllerScript const&) = delete;
  QVControllerScript& operator=(QVControllerScript const&) = delete;

  // Runs on every new engine before it is checked (host functions).
  std::function<void(QVControllerScript&)> setupHook;

  // Reads the whole file (a UTF-8 byte-order mark is skipped) into a new engine; with
  // readIdentity, reads the identity and refuses a script of another language version.
  // Every failure is logged with the file's name.
  bool load(char const* path, bool readIdentity);
  // The engine, loaded again from the path (without the identity) when it was unloaded.
  QVJavaScript* getScript();
  void unload();
  void clear();

  int getDeviceType() const { return deviceType_; }  // -1 unknown, 0 MIDI, 1 HID
  int getFileVersion() const { return fileVersion_; }
  char const* getFriendlyName() const { return friendlyName_; }
  char const* getSysExId() const { return sysexId_; }
  char const* getInputName() const { return inputName_; }
  char const* getOutputName() const { return outputName_; }
  std::string const& path() const { return path_; }

  bool matchesMIDI_USB(int vendor, int product) const;
  bool matchesHID_USB(int vendor, int product) const;
  bool matchesMIDI_sysexid(char const* fullId) const;
  bool matchesMIDI_nameInput(char const* name) const;
  bool matchesMIDI_nameOutput(char const* name) const;

 private:
  void resetIdentity(int deviceType);
  bool readIdentity();
  int askInt(char const* function, int argument, int defaultValue);
  bool askText(char const* function, char* out);

  std::string path_;
  // The MIDI thread (identification) and the render thread (ticks) may both find the script
  // unloaded after a reload and load it again: one of them does.
  std::mutex engineLock_;
  std::unique_ptr<QVJavaScript> engine_;
  int deviceType_ = -1;
  int fileVersion_ = 0;
  char friendlyName_[kTextBytes] = {};
  int midiVendor_ = 0, midiProduct_ = 0, midiVendor2_ = 0, midiProduct2_ = 0;
  char sysexId_[kTextBytes] = {};
  char sysexId2_[kTextBytes] = {};
  char inputName_[kTextBytes] = {};
  char inputName2_[kTextBytes] = {};
  char outputName_[kTextBytes] = {};
  char outputName2_[kTextBytes] = {};
  int hidVendor_ = 0, hidProduct_ = 0, hidVendor2_ = 0, hidProduct2_ = 0;
  char hidName_[kTextBytes] = {};
};

// The table of loaded controller scripts, owning them; empty slots are null. Written by the
// controller reload only (see Threads above).
using TControllerScriptTable = std::array<QVControllerScript*, QVControllerScript::kTableSlots>;
TControllerScriptTable& controllerScripts();
// Fills the table from the regular "*.js" files directly in the per-user Controllers
// folder (nothing else is read); the number loaded.
int loadControllerScriptsFromFolder(char const* controllersFolder);
void deleteAllControllerScripts();
