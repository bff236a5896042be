/*
 * Drives a text entry with synthetic keys, clicks, focus changes and frames, and checks its text,
 * caret, character positions, drawing and the events it reports. A test gets its node from make(),
 * which installs a fixed-width measurer and recording handlers, then sends input through key() or
 * event(). Handler calls land in logs outside the fixture, so make() empties them before a test
 * reads them back. Time passes only through the seconds given to render(), so the timing test does
 * no waiting.
 */
#include "gui_nodes/QVNodeEditText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_nodes/QVKeyCodes.h"
#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/ControlTestSupport.h"
#include "tests/gui_nodes/RecordingSlots.h"

namespace {

// Fixed advances: "i" 4 pixels, every other character 10; trailing blanks measure nothing,
// as real text measuring does.
void fakeMeasure(QVString const& text, QVString const&, float, textStyle, float& w, float& h, float) {
  // Widths are counted in UTF-16 units, so é is one character of 10 pixels although it takes two
  // bytes in UTF-8.
  std::u16string units = text.utf16();
  while (!units.empty() && units.back() == u' ') units.pop_back();
  w = 0;
  for (char16_t unit : units) w += unit == u'i' ? 4.0f : 10.0f;
  h = 14;
}

// Keys the entry passed on to its kKey handler, in order. It is a global because the handler is a
// plain function and can't reach the fixture.
std::vector<int> keysSeen;
bool recordKey(int key, int, QVDrawNode*) {
  keysSeen.push_back(key);
  return true;
}

// Reduces the recorded slot calls to their values. Only the kTextEvent slot is bound to the
// recorder, so these are text events: an edit by key gives 1 then 2, a changed caption 2 alone,
// gaining the focus 16 and losing it 32.
std::vector<int> textEvents() {
  std::vector<int> out;
  for (RecordedSlotCall const& call : recordedSlotCalls()) out.push_back(call.value);
  return out;
}

class QVNodeEditTextTest : public ::testing::Test {
 protected:
  // The measurer is set before the caption, so anything measured for the caption uses the fixed
  // advances. The handlers are bound after it and both logs are then emptied, so a test sees only
  // what its own input causes, even when a loop calls make() once per case.
  QVNodeEditText& make(QVString const& text) {
    auto* node = new QVNodeEditText(&manager, nullptr, 1.0f, 0, 1, 9);
    CQVParameterList list = controlAttributes({{"posx", "5"}, {"posy", "6"}, {"width", "100"}, {"height", "20"}});
    node->refreshCoordinates(&list);
    node->setTextMeasurer(&fakeMeasure);
    node->setCaption(text);
    node->caret = text.len();
    node->setHandler(QVEditTextSlots::kTextEvent, &recordSlotCall<QVEditTextSlots::kTextEvent>);
    node->setHandler(QVEditTextSlots::kKey, &recordKey);
    recordedSlotCalls().clear();
    keysSeen.clear();
    return *node;
  }
  // The button is -1 because no mouse button takes part. The result tells whether the node took
  // the key.
  static bool key(QVNodeEditText& node, int code, int modifiers = 0) {
    return node.executeAction(kNodeKey, 0, 0, 0, -1, code, modifiers, 0, 0, 0, L' ', -1);
  }
  static bool event(QVNodeEditText& node, int code, float x = 0, int button = 0) {
    return node.executeAction(code, 0, x, 5, button, -1, 0, 0, 0, 0, L' ', -1);
  }
  static std::string textOf(QVNodeEditText const& node) { return node.text.toStdString(); }

  QVNodeManager manager;
};

TEST_F(QVNodeEditTextTest, TypingReportsEveryEdit) {
  QVNodeEditText& entry = make("");
  EXPECT_TRUE(key(entry, 'a'));
  EXPECT_TRUE(key(entry, 'b'));
  EXPECT_EQ(textOf(entry), "ab");
  EXPECT_EQ(entry.caret, 2);
  EXPECT_EQ(textEvents(), (std::vector<int>{1, 2, 1, 2}));
  entry.caret = 1;
  key(entry, 0xE9);  // é goes in at the caret
  // The literal is split because a hex escape swallows all hex digits after it, and b is one of
  // them.
  EXPECT_EQ(textOf(entry), "a\xC3\xA9" "b");
  // Three characters have four boundaries, counting the leading 0. They are already up to date
  // after the key, with no frame drawn in between.
  EXPECT_EQ(entry.charPositions, (std::vector<float>{0, 10, 20, 30}));
}

TEST_F(QVNodeEditTextTest, EditingAndCaretKeys) {
  struct Case {
    char const* what;
    int caret;
    int code;
    int modifiers;
    char const* text;
    int caretAfter;
    std::vector<int> events;
    std::vector<int> keysToApplication;
  };
  // All cases start from "abc". Keys that change the text report 1 and 2, and caret keys report
  // nothing. Up, Down, Enter, Esc and Tab reach the application through kKey. The remaining keys
  // are taken but have no effect, as are Backspace at the start and Delete at the end.
  Case const cases[] = {
      {"Backspace at the start", 0, kKeyBackspace, 0, "abc", 0, {}, {}},
      {"Delete at the end", 3, kKeyDelete, 0, "abc", 3, {}, {}},
      {"Backspace", 2, kKeyBackspace, 0, "ac", 1, {1, 2}, {}},
      {"Delete", 1, kKeyDelete, 0, "ac", 1, {1, 2}, {}},
      {"Backspace at the end", 3, kKeyBackspace, 0, "ab", 2, {1, 2}, {}},
      {"Left", 2, kKeyLeft, 0, "abc", 1, {}, {}},
      {"Left at the start", 0, kKeyLeft, 0, "abc", 0, {}, {}},
      {"Right at the end", 3, kKeyRight, 0, "abc", 3, {}, {}},
      {"Right", 1, kKeyRight, 0, "abc", 2, {}, {}},
      {"Home", 2, kKeyHome, 0, "abc", 0, {}, {}},
      {"PageUp", 2, kKeyPageUp, 0, "abc", 0, {}, {}},
      {"End", 1, kKeyEnd, 0, "abc", 3, {}, {}},
      {"PageDown", 0, kKeyPageDown, 0, "abc", 3, {}, {}},
      {"Up", 1, kKeyUp, 0, "abc", 1, {}, {kKeyUp}},
      {"Down", 1, kKeyDown, 0, "abc", 1, {}, {kKeyDown}},
      {"Enter", 1, kKeyEnter, 0, "abc", 1, {}, {kKeyEnter}},
      {"Esc", 1, kKeyEsc, 0, "abc", 1, {}, {kKeyEsc}},
      {"Tab", 1, kKeyTab, 0, "abc", 1, {}, {kKeyTab}},
      {"Insert", 1, kKeyInsert, 0, "abc", 1, {}, {}},
      {"F1", 1, kKeyF1, 0, "abc", 1, {}, {}},
      {"F19", 1, kKeyF19, 0, "abc", 1, {}, {}},
      {"Ctrl+letter", 1, 'x', kModCtrl, "abc", 1, {}, {}},
      {"Cmd+letter", 1, 'x', kModCmd, "abc", 1, {}, {}},
      {"a control character", 1, 0x01, 0, "abc", 1, {}, {}},
      {"DEL as a character", 1, 0x7F, 0, "abc", 1, {}, {}},
      {"Shift+letter types", 1, 'X', kModShift, "aXbc", 2, {1, 2}, {}},
      {"a blank types", 3, ' ', 0, "abc ", 4, {1, 2}, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    QVNodeEditText& entry = make("abc");
    entry.caret = c.caret;
    EXPECT_TRUE(key(entry, c.code, c.modifiers)) << "every key is taken";
    EXPECT_EQ(textOf(entry), c.text);
    EXPECT_EQ(entry.caret, c.caretAfter);
    EXPECT_EQ(textEvents(), c.events);
    EXPECT_EQ(keysSeen, c.keysToApplication);
  }
}

TEST_F(QVNodeEditTextTest, TypingStopsAtThePositionLimit) {
  // Starting one short of the limit makes 'y' the last character that fits and 'z' the first one
  // refused.
  QVNodeEditText& entry = make(QVString(std::string(QVNodeEditText::kMaxTypedChars - 1, 'x').c_str()));
  key(entry, 'y');
  EXPECT_EQ(entry.text.len(), QVNodeEditText::kMaxTypedChars);
  // Drops the events of 'y', so the check for no events is about 'z' alone.
  recordedSlotCalls().clear();
  EXPECT_TRUE(key(entry, 'z'));
  EXPECT_EQ(entry.text.len(), QVNodeEditText::kMaxTypedChars);
  EXPECT_TRUE(textEvents().empty());
  // A longer text set by the application still gets a position for every character.
  entry.setCaption(QVString(std::string(300, 'w').c_str()));
  // A click far beyond the text goes to the last boundary. It can only be 300 if the positions
  // cover the whole caption: 300 x 10 = 3000.
  event(entry, kNodeButtonDown, 1e6f);
  EXPECT_EQ(entry.caret, 300);
  EXPECT_FLOAT_EQ(entry.charPositions.back(), 3000);
}

TEST_F(QVNodeEditTextTest, ClickPlacesTheCaretAtTheNearerBoundary) {
  struct Case {
    float x;
    int caret;
  };
  // Boundaries at 0, 10, 20, 30; a click exactly between two goes to the later one.
  Case const cases[] = {{-5, 0}, {4, 0}, {6, 1}, {14, 1}, {15, 2}, {29, 3}, {100, 3}};
  QVNodeEditText& entry = make("abc");
  // For example, 14 is 4 pixels from boundary 10 and 6 from 20, so the caret goes to 1, while 15
  // is 5 from both and gives 2. Clicks outside the text end at 0 or 3.
  for (Case const c : cases) {
    EXPECT_TRUE(event(entry, kNodeButtonDown, c.x));
    EXPECT_EQ(entry.caret, c.caret) << "click at " << c.x;
  }
  entry.caret = 1;
  EXPECT_TRUE(event(entry, kNodeButtonDown, 100, 1)) << "a right press is taken";
  EXPECT_EQ(entry.caret, 1) << "but leaves the caret";
}

TEST_F(QVNodeEditTextTest, TrailingBlanksAdvanceByTheWidthOfI) {
  QVNodeEditText& entry = make("a  b");
  entry.computeStringSizeAfterChar();  // done lazily before the next drawing or click
  // The measurer ignores a blank at the end of a prefix, so "a " would measure 10 like "a"; the 4
  // pixels of "i" stand in for it, giving 14 and then 18. Once "b" follows, the blanks are
  // measured in full, 4 x 10 = 40, so the last step is 22 pixels.
  EXPECT_EQ(entry.charPositions, (std::vector<float>{0, 10, 14, 18, 40}));
}

TEST_F(QVNodeEditTextTest, FocusAndCaptionEvents) {
  QVNodeEditText& entry = make("abc");
  // Moved off the end so that the jump to 3 on gaining the focus can be seen.
  entry.caret = 0;
  EXPECT_TRUE(event(entry, kNodeFocusGained));
  EXPECT_EQ(entry.caret, 3);
  EXPECT_TRUE(entry.caretVisible);
  EXPECT_TRUE(event(entry, kNodeFocusLost));
  EXPECT_FALSE(entry.caretVisible);
  EXPECT_LT(entry.blinkTime, 0) << "no blinking without the focus";
  // Setting the same caption again reports nothing; only the change to "abd" adds the final 2.
  entry.setCaption("abc");
  entry.setCaption("abd");
  EXPECT_EQ(textEvents(), (std::vector<int>{16, 32, 2}));
  EXPECT_TRUE(event(entry, kNodeCursorEnters));
  EXPECT_EQ(manager.getCurrentCursor(), kCursorText) << "the window shows the I-beam";
  EXPECT_TRUE(event(entry, kNodeCursorLeaves));
  EXPECT_EQ(manager.getCurrentCursor(), kCursorDefault);
  EXPECT_FALSE(event(entry, kNodeMidi));
}

// The clock is the frame time the render loop passes to render().
TEST_F(QVNodeEditTextTest, AutoEnterOnceASecondAfterTheLastEdit) {
  RecordingSkinTexture skin;
  struct Case {
    char const* what;
    bool allowed;
    bool switchedOffAfterTyping;
    std::vector<int> enters;
  };
  Case const cases[] = {
      {"allowed", true, false, {kKeyEnter}},
      {"not allowed", false, false, {}},
      {"switched off while counting", true, true, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    QVNodeEditText& entry = make("");
    entry.setAllowAutoEnter(c.allowed);
    key(entry, 'a');
    // The count stands at 0.6 s when 'b' sets it back to 0. The next frame brings it to 0.6 again,
    // and the 0.5 after that to 1.1, which passes the second and sends Enter.
    entry.render(0.6);
    key(entry, 'b');  // restarts the second
    if (c.switchedOffAfterTyping) entry.setAllowAutoEnter(false);
    entry.render(0.6);
    EXPECT_TRUE(keysSeen.empty()) << "1.2 s after the first key, 0.6 s after the last";
    entry.render(0.5);
    // Three more seconds must not send a second Enter: one edit earns one at most.
    entry.render(3.0);
    EXPECT_EQ(keysSeen, c.enters);
    entry.destroyTexture();
  }
}

TEST_F(QVNodeEditTextTest, LongTextKeepsItsEndVisible) {
  RecordingSkinTexture skin;
  QVNodeEditText& entry = make("abcdefghijklmnop");  // 16 x 10 = 160, wider than 100
  entry.render(0.016);
  EXPECT_FLOAT_EQ(entry.textWidth, 158);  // 15 x 10 + 4 for the "i", + 4
  ASSERT_NE(entry.texture, nullptr);
  auto* drawn = static_cast<RecordingTexture*>(entry.texture);
  // The text is 158 wide but the drawn rectangle keeps to the entry's own 100 x 20 at (5, 6).
  EXPECT_EQ(drawn->calls.back(), "drawRectInRect 0 0 100 20 5 6 100 20 0 0");
  entry.destroyTexture();
}

// Another skin places the entry elsewhere: the frame after it draws the text there, not where
// the last skin had it.
TEST_F(QVNodeEditTextTest, PlacedAgainItDrawsAtItsNewPlace) {
  RecordingSkinTexture skin;
  QVNodeEditText& entry = make("abc");
  entry.render(0.016);
  CQVParameterList moved = controlAttributes({{"posx", "40"}, {"posy", "300"}, {"width", "100"}, {"height", "20"}});
  entry.refreshCoordinates(&moved);
  entry.show(1, false);
  entry.render(0.016);
  ASSERT_NE(entry.texture, nullptr);
  auto* drawn = static_cast<RecordingTexture*>(entry.texture);
  // The width is 3 x 10 for "abc" plus the extra 4. The last recorded call belongs to the second
  // frame, so (40, 300) shows that the new place is used.
  EXPECT_EQ(drawn->calls.back(), "drawRectInRect 0 0 34 20 40 300 34 20 0 0");
  entry.destroyTexture();
}

}  // namespace
