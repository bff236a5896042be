// User notices on screen: posted from any thread, shown one at a time in the message window's
// notice form, the next once the user closed the last.
#include "gui/QVUserNoticeDisplay.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <string>
#include <thread>
#include <vector>

#include "common/UserNotices.h"
#include "gui/QVMessageWindow.h"
#include "tests/gui/WxAppScope.h"

namespace {

class QVUserNoticeDisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    takeUserNotices();
  }
  void TearDown() override { closeAll(); }
  // The user closes every window on screen.
  static void closeAll() {
    std::vector<wxWindow*> const open(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* window : open) window->Destroy();
    settle();
  }
  static void settle() {
    for (int i = 0; i < 10; ++i) wxYield();
  }
  static wxFrame* noticeWindow() {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* frame = dynamic_cast<wxFrame*>(window);
      if (frame != nullptr && frame->GetTitle() == kNoticeWindowTitle && !frame->IsBeingDeleted()) return frame;
    }
    return nullptr;
  }
  static std::string textOf(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
      if (auto* text = dynamic_cast<wxStaticText*>(child)) return text->GetLabel().utf8_string();
    }
    return "";
  }

  // The user presses the shown notice's OK.
  static void pressOK() {
    wxFrame* window = noticeWindow();
    ASSERT_NE(window, nullptr);
    auto* ok = dynamic_cast<wxButton*>(window->FindWindow(wxID_OK));
    ASSERT_NE(ok, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
    press.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(press);
    settle();
  }

  WxAppScope app_;
};

}  // namespace

TEST_F(QVUserNoticeDisplayTest, NoticesFromAnyThreadAreShownOneAtATimeInOrder) {
  std::vector<std::string> shown;
  QVUserNoticeDisplay display([&](std::string const& text) -> wxWindow* {
    shown.push_back(text);
    auto* window = new wxFrame(nullptr, wxID_ANY, "shown");
    window->Show();
    return window;
  });
  std::thread worker([] {
    postUserNotice("first");
    postUserNotice("second");
  });
  worker.join();
  display.poll();
  ASSERT_EQ(shown, std::vector<std::string>{"first"});
  EXPECT_TRUE(display.isShowing());
  EXPECT_EQ(display.waitingCount(), 1u);
  postUserNotice("third");
  display.poll();
  EXPECT_EQ(shown.size(), 1u) << "nothing more while one is on screen";

  closeAll();
  display.poll();
  EXPECT_EQ(shown, (std::vector<std::string>{"first", "second"}));
  closeAll();
  display.poll();
  EXPECT_EQ(shown, (std::vector<std::string>{"first", "second", "third"}));
  closeAll();
  display.poll();
  EXPECT_FALSE(display.isShowing());
  EXPECT_EQ(shown.size(), 3u);
}

// The real window: the message as the text window shows it, above the window the display
// names, with a caption and an OK button that closes it; a notice never blocks, so poll
// returns while it is up.
TEST_F(QVUserNoticeDisplayTest, TheNoticeWindowShowsTheTextAndOKClosesIt) {
  auto* mainWindow = new wxFrame(nullptr, wxID_ANY, "main window");
  QVUserNoticeDisplay display(QVUserNoticeDisplay::noticeWindowsAbove([&] { return mainWindow; }));
  postUserNotice("The settings could not be saved.");
  display.poll();
  settle();
  wxFrame* window = noticeWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetParent(), mainWindow);
  EXPECT_TRUE(window->IsShown());
  EXPECT_TRUE(window->HasFlag(wxCAPTION));
  EXPECT_EQ(textOf(window), "The settings could not be saved.");
  ASSERT_NO_FATAL_FAILURE(pressOK());
  EXPECT_EQ(noticeWindow(), nullptr) << "OK closed it";
  EXPECT_FALSE(display.isShowing());
}

// A long notice (a deep path) is broken into lines, so that its window and its OK button stay
// on a small screen; no character is lost.
TEST_F(QVUserNoticeDisplayTest, ALongNoticeIsBrokenIntoLinesThatFitTheWindow) {
  std::string const path = "/home/someone/.local/share/Velmorant/Settings/" + std::string(120, 'x') + "/preferences.xml";
  std::string const text = "The settings could not be saved to '" + path + "'. They are kept and saved again at the next change.";
  QVUserNoticeDisplay display;
  postUserNotice(text);
  display.poll();
  settle();
  wxFrame* window = noticeWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_LE(window->GetClientSize().x, 800) << "fits a small screen";
  std::string shown = textOf(window);
  EXPECT_NE(shown.find('\n'), std::string::npos) << "more than one line";
  std::string joined;
  for (char c : shown) {
    if (c != '\n') joined += c;
  }
  std::string expected;
  for (char c : text) {
    if (c != ' ') expected += c;
  }
  std::erase(joined, ' ');
  EXPECT_EQ(joined, expected) << "every character is shown";
  auto* ok = window->FindWindow(wxID_OK);
  ASSERT_NE(ok, nullptr);
  EXPECT_LE(ok->GetRect().GetRight(), window->GetClientSize().x) << "the OK button is inside the window";
}

// Work held back for the notices (the first start's add dialog) waits while a notice is on
// screen or waiting, so that its window never covers one: the user reads and closes each
// notice, then the work runs once, from the event loop rather than inside poll.
TEST_F(QVUserNoticeDisplayTest, HeldBackWorkRunsOnceEveryNoticeIsClosed) {
  QVUserNoticeDisplay display;
  postUserNotice("The preferences file could not be read whole.");
  postUserNotice("The favourites file could not be read.");
  int ran = 0;
  display.afterNotices([&] {
    ++ran;
    (new wxFrame(nullptr, wxID_ANY, "Add music"))->Show();
  });
  settle();
  ASSERT_NE(noticeWindow(), nullptr);
  EXPECT_EQ(textOf(noticeWindow()), "The preferences file could not be read whole.");
  EXPECT_EQ(ran, 0) << "the first notice is on screen";

  ASSERT_NO_FATAL_FAILURE(pressOK());
  display.poll();
  settle();
  ASSERT_NE(noticeWindow(), nullptr);
  EXPECT_EQ(ran, 0) << "the second notice is on screen";

  ASSERT_NO_FATAL_FAILURE(pressOK());
  display.poll();
  EXPECT_EQ(ran, 0) << "posted, not run inside poll";
  settle();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(noticeWindow(), nullptr);
  display.poll();
  settle();
  EXPECT_EQ(ran, 1) << "run once";

  // With nothing on screen the work only waits for the event loop.
  display.afterNotices([&] { ++ran; });
  settle();
  EXPECT_EQ(ran, 2);
}
