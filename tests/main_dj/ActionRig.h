// The application's actions as a user reaches them: the real engine on the stepped null
// device, our default skin in a node manager bound by the three binding phases to the real
// handlers, and dialogs and file choosers answered from scripts. Audio runs only when a test
// steps the device, so what is heard is exact and repeatable.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gui/QVDialogs.h"
#include "gui/QVChooserDialogs.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeManager.h"
#include "tests/soundio/NullDeviceFixture.h"
#include "tests/support/TempDir.h"

class QVAudioEngine;
class QVDrawNode;

// Scripted answers; every question asked is kept.
class ScriptedDialogs : public QVDialogResponder, public QVChooserResponder {
 public:
  bool confirm(QVString const& message, QVString const& title) override;
  void inform(QVString const& message, QVString const& title) override;
  QVString askText(QVString const&, QVString const&, QVString const&) override { return QVString(); }
  QVString chooseFile(TQVFileChoice const& choice) override;
  TQVChosenFile chooseFileAndType(TQVFileChoice const& choice) override;
  // The other choosers are not asked here: each answers as cancelled.
  std::vector<QVString> chooseFiles(QVString const&, QVString const&, bool, bool) override { return {}; }
  QVString chooseFolder(QVString const&) override { return QVString(); }
  bool chooseDay(int64_t&) override { return false; }
  int chooseButton(QVString const&, QVString const&) override { return 0; }

  std::deque<bool> confirmations;    // none left: "no"
  std::deque<std::string> choices;   // none left: a cancel
  std::deque<int> types;             // the type list's entry left chosen with each; none left: 0
  std::vector<std::string> asked;    // "confirm: <title>", "inform: <message>"
  std::vector<TQVFileChoice> choosers;
};

class ActionRig : public NullDeviceFixture {
 protected:
  static constexpr int kBlock = 256;
  static constexpr int kCaptureFrames = 20 * 44100;

  void SetUp() override;
  void TearDown() override;

  // The control of `action` for `deck` (0 for global and sampler controls).
  QVDrawNode* node(char const* action, int deck = 0) const;
  // A left (or right) press and release as the mouse gives them.
  void press(char const* action, int deck = 0, int button = 0);
  void release(char const* action, int deck = 0, int button = 0);
  void click(char const* action, int deck = 0);
  // A knob or slider moved by the user to `value`.
  void turn(char const* action, int deck, int value);
  std::string text(char const* action, int deck = 0) const;
  bool switched(char const* action, int deck = 0) const;

  // Runs the device for about `seconds` (at most 20) and returns the master it played then
  // (interleaved stereo).
  std::vector<float> play(double seconds);
  // A WAV of `frames` frames made by `sample`, in the rig's folder.
  std::string writeTrack(char const* name, int frames, float (*sample)(int));
  void useSamplerMode(int mode);

  TempDir dir_;
  std::unique_ptr<QVAudioEngine> engine_;
  QVNodeManager manager_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<QVPreferences> preferences_;
};
