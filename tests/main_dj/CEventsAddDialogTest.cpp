// The add dialog as a user meets it on the first run: Escape and the close box dismiss it as
// Cancel, its buttons end it with their ids.
#include "main_dj/actions/QVAddDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>

#include "actions_dj/Translations.h"
#include "main_dj/actions/QVListActions.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kGaveUp = -2;

class CEventsAddDialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadLanguage((testpaths::dataDir() + "/../../resources/languages/english.xml").c_str()));
  }
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
  }

  // Shows the dialog modally; `act` runs inside its loop. A dialog still open after five
  // seconds ends with kGaveUp, so a failure cannot hang the test.
  static int showAndThen(CEventsAddDialog& dialog, std::function<void()> const& act) {
    wxTimer giveUp;
    giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (dialog.IsModal()) dialog.EndModal(kGaveUp);
    });
    giveUp.StartOnce(5000);
    dialog.CallAfter(act);
    int const result = dialog.ShowModal();
    giveUp.Stop();
    return result;
  }

  WxAppScope app_;
};

TEST_F(CEventsAddDialogTest, EscapeTheCloseBoxAndEachButtonEndIt) {
  struct Case {
    char const* what;
    int key;     // 0: none
    int button;  // 0: none
    int result;
  } const cases[] = {
      {"Escape", WXK_ESCAPE, 0, wxID_CANCEL},
      {"the close box", 0, 0, wxID_CANCEL},
      {"add files", 0, kAddDialogFilesId, kAddDialogFilesId},
      {"import a list", 0, kAddDialogListId, kAddDialogListId},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    CEventsAddDialog dialog(nullptr, "Your music library is empty.");
    int const result = showAndThen(dialog, [&] {
      if (c.key != 0) {
        // The key as the toolkit hands it to a top-level window before any control sees it.
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = c.key;
        key.SetEventObject(&dialog);
        dialog.ProcessWindowEvent(key);
      } else if (c.button != 0) {
        auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(c.button));
        ASSERT_NE(button, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, c.button);
        click.SetEventObject(button);
        button->Command(click);
      } else {
        dialog.Close(false);
      }
    });
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(CEventsAddDialogTest, ARealEscapeKeyDismissesIt) {
  if (std::getenv("VELMORANT_RUN_ALONE") == nullptr) {
    GTEST_SKIP() << "types real keys: runs alone as CEventsAddDialogTest.RealKeysRunAlone";
  }
  CEventsAddDialog dialog(nullptr, "Your music library is empty.");
  wxTimer type;
  type.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxUIActionSimulator().Char(WXK_ESCAPE); });
  int const result = showAndThen(dialog, [&] {
    dialog.Raise();
    type.StartOnce(400);
  });
  EXPECT_EQ(result, wxID_CANCEL);
}

}  // namespace
