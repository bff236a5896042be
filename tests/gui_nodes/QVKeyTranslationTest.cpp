/*
 * Tests the translation of toolkit key events twice: first with made-up numbers, then with key
 * presses that go through a real window. For the second part KeyWindow opens a frame, gives its
 * panel the focus and records the translation of each character event. That part types into
 * whatever has the focus, so it runs only when a toolkit is present and the environment asks for
 * it.
 */
#include "gui_nodes/QVKeyTranslation.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "gui_nodes/QVKeyCodes.h"
#include "tests/gui/PumpUntil.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

struct TranslationCase {
  char const* what;
  int toolkitKey;
  int character;
  int toolkitModifiers;
  int key;
  int modifiers;
};

}  // namespace

TEST(QVKeyTranslationTest, CharacterEventsBecomeOurCodesAndMasks) {
  // The toolkit key decides before the character does: Delete and Backspace can both arrive with
  // character 127 and still get their own codes. Control character 3 becomes 'c' (3 + 96 = 99),
  // and Control sets both kModCtrl and kModCommand.
  TranslationCase const cases[] = {
      {"Delete", WXK_DELETE, 127, 0, kKeyDelete, 0},
      {"keypad Delete", WXK_NUMPAD_DELETE, 127, 0, kKeyDelete, 0},
      {"Backspace", WXK_BACK, 8, 0, kKeyBackspace, 0},
      {"Backspace sent as 127", WXK_BACK, 127, 0, kKeyBackspace, 0},
      {"Enter", WXK_RETURN, 13, 0, kKeyEnter, 0},
      {"keypad Enter", WXK_NUMPAD_ENTER, 13, 0, kKeyEnter, 0},
      {"Esc", WXK_ESCAPE, 27, 0, kKeyEsc, 0},
      {"Tab with Shift", WXK_TAB, 9, wxMOD_SHIFT, kKeyTab, kModShift},
      {"F1", WXK_F1, 0, 0, kKeyF1, 0},
      {"keypad Left", WXK_NUMPAD_LEFT, 0, 0, kKeyLeft, 0},
      {"a key with no name", WXK_NUMPAD_BEGIN, 0, 0, 0, 0},
      {"letter", 'a', 'a', 0, 'a', 0},
      {"Shift letter", 'A', 'A', wxMOD_SHIFT, 'A', kModShift},
      {"Ctrl+C as control character", 3, 3, wxMOD_CONTROL, 'c', kModCtrl | kModCommand},
      {"accented letter", 0xE9, 0xE9, 0, 0xE9, 0},
      {"every modifier", 'x', 'x', wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT | wxMOD_META, 'x', 31},
      {"Alt only", 'x', 'x', wxMOD_ALT, 'x', kModAlt},
  };
  for (TranslationCase const& c : cases) {
    QVKeyPress const press = kbTranslateToolkitKeyPress(c.toolkitKey, c.character, c.toolkitModifiers);
    EXPECT_EQ(press.key, c.key) << c.what;
    EXPECT_EQ(press.modifiers, c.modifiers) << c.what;
  }
}

namespace {

// A frame whose panel records what every character event translates to.
class KeyWindow {
 public:
  KeyWindow() {
    frame_ = new wxFrame(nullptr, wxID_ANY, "keys", wxPoint(0, 0), wxSize(200, 200));
    // Without wxWANTS_CHARS the toolkit may use keys such as Enter and Tab for dialog navigation
    // instead of sending them to the panel.
    panel_ = new wxPanel(frame_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    panel_->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
      presses.push_back(kbTranslateToolkitKeyPress(event.GetKeyCode(), static_cast<int>(event.GetUnicodeKey()),
                                                   event.GetModifiers()));
    });
    frame_->Show();
    frame_->Raise();
    settle();
    // Character events go to the window with the focus, so the frame must be on screen before the
    // panel can take it.
    panel_->SetFocus();
    settle();
  }
  // Destroy() may put off the deletion. Settling afterwards lets pending events run while the
  // presses list they write to still exists.
  ~KeyWindow() { frame_->Destroy(); settle(); }

  // Lets the X server deliver what was sent and the toolkit dispatch it.
  static void settle() {
    // Twenty rounds of 10 ms wait at least 200 ms in all.
    for (int i = 0; i < 20; ++i) {
      wxYield();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::vector<QVKeyPress> presses;

 private:
  wxFrame* frame_;
  wxPanel* panel_;
};

}  // namespace

TEST(QVKeyTranslationTest, RealKeyPressesThroughTheToolkit) {
  SKIP_WITHOUT_TOOLKIT();
  // Real key presses would disturb other windows and tests running at the same time, hence the
  // separate opt-in.
  if (std::getenv("VELMORANT_RUN_ALONE") == nullptr) {
    GTEST_SKIP() << "types real keys: runs alone as QVKeyTranslationTest.RealKeysRunAlone";
  }
  KeyWindow window;
  struct Press {
    char const* what;
    int toolkitKey;
    int toolkitModifiers;
    int key;
    int modifiers;
  };
  Press const presses[] = {
      {"Delete", WXK_DELETE, 0, kKeyDelete, 0},
      {"BackSpace", WXK_BACK, 0, kKeyBackspace, 0},
      {"keypad Enter", WXK_NUMPAD_ENTER, 0, kKeyEnter, 0},
      {"F1", WXK_F1, 0, kKeyF1, 0},
      {"Left", WXK_LEFT, 0, kKeyLeft, 0},
      {"Ctrl+E", 'e', wxMOD_CONTROL, 'e', kModCtrl | kModCommand},
  };
  wxUIActionSimulator simulator;
  for (Press const& press : presses) {
    // Emptied for each key, so the count of exactly one below also catches an extra event.
    window.presses.clear();
    ASSERT_TRUE(simulator.Char(press.toolkitKey, press.toolkitModifiers)) << press.what;
    // A loaded machine may deliver the key later than a settle; one settle more after it
    // lets a second, wrong event show.
    pumpUntil([&] { return !window.presses.empty(); }, 5);
    KeyWindow::settle();
    // Stops the test here if nothing arrived, since the next lines read the first element.
    ASSERT_EQ(window.presses.size(), 1u) << press.what;
    EXPECT_EQ(window.presses[0].key, press.key) << press.what;
    EXPECT_EQ(window.presses[0].modifiers, press.modifiers) << press.what;
  }
}
