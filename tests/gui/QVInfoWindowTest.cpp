/*
 * Follows one window through loading a picture, being closed by the user, shown again and finally
 * destroyed by force. The log is opened first and closed before it is read, since it is the only
 * sign of the failed load.
 */
#include "gui/QVInfoWindow.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <string>

#include "common/QVLogging.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/TempDir.h"

TEST(QVInfoWindowTest, CloseBoxHidesAndUnreadablePictureIsLogged) {
  WxAppScope app;
  if (!app.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
  wxInitAllImageHandlers();
  TempDir dir;
  ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str()));
  wxImage picture(30, 12);
  ASSERT_TRUE(picture.SaveFile(dir.file("info.png"), wxBITMAP_TYPE_PNG));

  auto* window = new QVInfoWindow(nullptr, wxID_ANY, "Info", wxDefaultPosition, wxDefaultSize,
                                  wxDEFAULT_FRAME_STYLE, "info");
  EXPECT_EQ(window->loadImage(dir.file("info.png")), 1);
  EXPECT_EQ(window->GetClientSize(), wxSize(30, 12));
  window->Show();
  EXPECT_FALSE(window->Close());  // the close box: vetoed
  EXPECT_FALSE(window->IsShown());
  // Destroyed top-level windows wait in wxPendingDelete, so absence from it shows that the window
  // was merely hidden and can be shown again.
  EXPECT_FALSE(wxPendingDelete.Member(window));
  window->Show();
  EXPECT_TRUE(window->IsShown());

  // The return value is 1 for a missing file too, so callers cannot detect the failure from it.
  EXPECT_EQ(window->loadImage(dir.file("missing.png")), 1);
  QVLogging::getInstance()->closeLogFile();
  EXPECT_NE(readFileText(dir.file("log.txt")).find("'" + dir.file("missing.png") + "'"), std::string::npos);
  EXPECT_TRUE(window->Close(true));  // a forced close destroys it
  EXPECT_TRUE(wxPendingDelete.Member(window));
}
