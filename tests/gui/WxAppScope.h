// Starts the toolkit for one GUI test and shuts it down at the end of the scope. Needs an X
// server (xvfb-run); `started()` is false without one.
#pragma once

#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

class WxAppScope {
 public:
  WxAppScope() {
    if (std::getenv("DISPLAY") == nullptr) return;
    int argc = 1;
    static char name[] = "gui_tests";
    char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    started_ = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
  }
  ~WxAppScope() {
    if (started_) wxEntryCleanup();
  }
  WxAppScope(WxAppScope const&) = delete;
  WxAppScope& operator=(WxAppScope const&) = delete;
  bool started() const { return started_; }

 private:
  bool started_ = false;
};
