// The real engine on a stepped null device, our default skin in a node manager with every
// action bound to its real handler, and a settings store with the application's change
// handler: a test presses and drags the skin's controls through the manager as the mouse does
// and listens to the master the device was given. Tracks are loaded on a deck directly, as
// set-up. Needs no display.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui_nodes/QVNodeManager.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "tests/soundio/NullDeviceFixture.h"
#include "tests/support/TempDir.h"

class QVDrawNode;

class DeckActionsFixture : public NullDeviceFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The bound control of `action` for `deck`; fails the test when the skin shows none.
  QVDrawNode* control(char const* action, int deck = 0);
  // Mouse button 0 (left) or 1 (right) at the control's centre, through the manager.
  void mouse(char const* action, int deck, int code, int button);
  void press(char const* action, int deck = 0, int button = 0);
  void release(char const* action, int deck = 0, int button = 0);
  void click(char const* action, int deck = 0, int button = 0);
  // Grabs the slider's thumb and drags it to the pixel whose value lies nearest `value`.
  void dragSlider(char const* action, int deck, int value);

  // Loads a track on the deck and waits until all of it is decoded (and, when asked, analysed).
  void loadDeck(int deck, std::string const& path, bool waitForAnalysis = false);
  // Runs the device for `seconds` and returns what it played, interleaved stereo.
  std::vector<float> listen(double seconds);

  TempDir dir;
  std::unique_ptr<QVAudioEngine> engine;
  QVNodeManager manager;
};

// Measures of what was heard, on channel 0 of interleaved stereo.
namespace heard {
// The frequency of a steady tone from its rising zero crossings.
double toneHz(std::vector<float> const& stereo);
double peak(std::vector<float> const& stereo, long from = 0, long frames = -1);
}  // namespace heard
