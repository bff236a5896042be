#include "main_dj/QVApplication.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/sizer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "actions_dj/Translations.h"
#include "common/AtomicFile.h"
#include "common/FileUtils.h"
#include "common/LanguageChoiceWx.h"
#include "common/QVLogging.h"
#include "database/QVDatabase.h"
#include "gui/QVDialogs.h"
#include "gui/QVMainThread.h"
#include "gui/QVMessageWindow.h"
#include "gui_nodes/QVNodeManager.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVApplicationFolders.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/QVShutdown.h"
#include "main_dj/script/QVSkinScriptHost.h"
#include "main_dj/QVStartup.h"
#include "platform/dialogs/NativeDialogs.h"
#include "platform/gl/GlxConnection.h"

namespace {

constexpr int kLanguageChoiceId = 10101;
constexpr char kProductName[] = "Velmorant";

QVLanguageChooser languageChooser;

void setRunFromIDEFlag(bool on) { appState().lifecycle.runFromIDE = on; }

int chooseWithDialog(TQVLanguageScan const&) {
  wxDialog dialog(nullptr, wxID_ANY, kProductName);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* choice = new wxChoice(&dialog, kLanguageChoiceId);
  ScanForLanguages(getResourcesDir("languages"), choice);
  sizer->Add(choice, 0, wxEXPAND | wxALL, 10);
  sizer->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  dialog.SetSizerAndFit(sizer);
  dialog.Centre();
  int const result = dialog.ShowModal();
  if (result != wxID_OK && result != wxID_YES) return -1;
  return choice->GetSelection();
}

bool copyFile(QVString const& from, QVString const& to) {
  std::ifstream in(from.toStdString(), std::ios::binary);
  if (!in) return false;
  std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return writeFileAtomically(to.toStdString(), bytes);
}

// The English file that comes with the application.
QVString bundledLanguageFile() {
  QVString const folder = getResourcesDir("languages");
  for (char const* name : {"language.xml", "english.xml"}) {
    QVString const path = folder + name;
    if (FileExists(path) && !DirExists(path)) return path;
  }
  return QVString();
}

}  // namespace

void setRunFromIDE(bool on) {
  setRunFromIDEFlag(on);
  if (on) QVLOG("runFromIDE");
}

void setLanguageChooser(QVLanguageChooser chooser) { languageChooser = std::move(chooser); }

QVString activeLanguageFile() { return appState().folders.settings + "language.xml"; }

bool LoadLanguageFileOrShowLanguageSelector() {
  QVString const active = activeLanguageFile();
  CheckLanguageFile(active, 1);
  if (!FileExists(active)) {
    QVString const bundled = bundledLanguageFile();
    if (!bundled.isEmpty()) {
      copyFile(bundled, active);
    } else {
      TQVLanguageScan const scan = ScanForLanguages(getResourcesDir("languages"));
      int const chosen = languageChooser ? languageChooser(scan) : chooseWithDialog(scan);
      if (chosen < 0) return false;
      copyFile(GetLanguageFilename(chosen), active);
    }
  }
  if (!LoadLanguage(active)) {
    showMessageDialog(QVString("Can not load language file '") + active + "'", "Message");
    return false;
  }
  return true;
}

namespace {
std::atomic<StrundelApp*> wholeApplication{nullptr};
}  // namespace

StrundelApp::StrundelApp() {
  Bind(wxEVT_CLOSE_WINDOW, &StrundelApp::OnClose, this);
  wholeApplication.store(this, std::memory_order_release);
}

StrundelApp::~StrundelApp() { wholeApplication.store(nullptr, std::memory_order_release); }

StrundelApp* StrundelApp::whole() { return wholeApplication.load(std::memory_order_acquire); }

namespace {
// Counts the modal dialogs from here on (defined with the forced close below).
void watchModalDialogs();
}  // namespace

bool StrundelApp::OnInit() {
  startingUp_ = true;
  bool const started = startUp();
  startingUp_ = false;
  return started;
}

namespace {

// What the start before the toolkit found: whether it ran, whether the data folder is this
// process's, and what it has to tell the user.
struct StartBeforeToolkit {
  bool ran = false;
  bool foldersReady = false;
  std::vector<QVString> notices;
};

StartBeforeToolkit& startBeforeToolkitState() {
  static StartBeforeToolkit state;
  return state;
}

}  // namespace

void StrundelApp::startBeforeToolkit() {
  StartBeforeToolkit& early = startBeforeToolkitState();
  if (early.ran) return;
  early.ran = true;
  early.foldersReady = InitializeApplicationFolders(&early.notices);
  if (!early.foldersReady) return;
  // The library file is read on a thread of its own from here on, while the toolkit, the
  // window, the skin, the engine and the settings come up; the search index is built once the
  // window runs.
  QVDatabase::getInstance()->holdUpkeep(true);
  QVDatabase::getInstance()->beginLoad(libraryFilePath());
}

bool StrundelApp::startUp() {
  watchModalDialogs();
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  wxUpdateUIEvent::SetUpdateInterval(-1);
  if (argc > 1 && wxString(argv[1]) == "runFromIDE") setRunFromIDE(true);
  startBeforeToolkit();
  // The render thread's connection to the X server is made ready while the skin loads here.
  GlxConnection::openAhead(wxGetX11Display());
  StartBeforeToolkit& early = startBeforeToolkitState();
  for (QVString const& notice : early.notices) showMessageDialog(notice, "");
  early.notices.clear();
  if (!early.foldersReady) {
    QVString message;
    message.printf(kDataFolderInUse, appState().folders.appData.toStdString().c_str());
    showMessageDialog(message, kProductName);
    return false;
  }
  if (!LoadLanguageFileOrShowLanguageSelector()) return false;
  wxInitAllImageHandlers();
  // No parent: the main frame comes after it.
  appState().windows.loadingProgress = showSpecialMessageWindow(nullptr, "Loading...", "Loading database and settings. Please wait.",
                                                  "loading.png", 1, true);

  nodeManager_ = std::make_unique<QVNodeManager>();
  nodeManager_->initializeAllNodes();
  installSkinScriptHost(*nodeManager_);
  auto* frame = new QVMainFrame(*nodeManager_, kProductName, wxSize(100, 100));
  frame->SetPosition(wxPoint(50, 50));
  frame->setCloseBeginCallback(&beginClosingSaves);
  frame->setCloseCallback(&deinitApp);
  frame_ = frame;
  beginAudioEngineBuild(frame);
  if (!initApp(frame)) return false;
  SetTopWindow(frame);
  return true;
}

int StrundelApp::OnExit() {
  QVLOG("StrundelApp::OnExit");
  forceClose();
  return 0;
}

void StrundelApp::OnClose(wxCloseEvent&) { QVLOG("StrundelApp::OnClose"); }

void StrundelApp::requestForcedClose() {
  postToMainThread([this] { forceClose(); });
}

namespace {

// How many modal dialogs are running (every toolkit dialog's ShowModal tells the hooks).
class OpenModalDialogs : public wxModalDialogHook {
 public:
  int count() const { return open_; }

 protected:
  int Enter(wxDialog*) override {
    ++open_;
    QVLOG("modal dialog shown (%d open)", open_);
    return wxID_NONE;
  }
  void Exit(wxDialog*) override { --open_; }

 private:
  int open_ = 0;
};

OpenModalDialogs& openModalDialogs() {
  static OpenModalDialogs hook;
  return hook;
}

// Ends every modal dialog that is running, as cancelled: the toolkit's own first (a box a
// chooser opened runs a loop inside ours, which cannot return before it has), then ours.
void endRunningModalDialogs() {
  if (int const native = closeNativeDialogs(); native > 0) QVLOG("closed %d toolkit dialog(s)", native);
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog != nullptr && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
  }
}

void watchModalDialogs() { openModalDialogs().Register(); }

// Runs a function once, a little later, from the loop that is running then. A function posted
// as an event would be taken by a modal loop again and again and keep it from ending.
class LaterOnce : public wxTimer {
 public:
  void start(std::function<void()> fn) {
    fn_ = std::move(fn);
    if (!IsRunning()) StartOnce(kRetryMs);
  }

 private:
  static constexpr int kRetryMs = 20;
  void Notify() override {
    // Taken out first: the function may start the timer again with a function of its own.
    std::function<void()> fn = std::exchange(fn_, nullptr);
    if (fn) fn();
  }
  std::function<void()> fn_;
};

LaterOnce& closeRetry() {
  static LaterOnce timer;
  return timer;
}

// How long a close waits for the running dialogs to end before it saves and exits from inside
// them: a loop that never returns must not cost the DJ the session.
constexpr auto kDialogsEndWait = std::chrono::seconds(5);

// When the close first found dialogs running; cleared once none are.
class DialogsWait {
 public:
  // Whether the dialogs running since the close first asked have had their time.
  bool overdue() {
    auto const now = std::chrono::steady_clock::now();
    if (!since_) since_ = now;
    return now - *since_ >= kDialogsEndWait;
  }
  void reset() { since_.reset(); }

 private:
  std::optional<std::chrono::steady_clock::time_point> since_;
};

DialogsWait& dialogsWait() {
  static DialogsWait wait;
  return wait;
}

}  // namespace

void StrundelApp::forceClose() {
  if (startingUp_) {
    QVLOG("close asked for during start-up: start-up ends first");
    closeAfterStartUp();
    return;
  }
  // Closing from inside a modal dialog's loop would destroy the dialog under its own loop (a
  // dialog on the stack, parented to the frame): the dialogs end first, as cancelled, and the
  // close comes back once every ShowModal has returned.
  if (openModalDialogs().count() > 0) {
    endDialogs();
    closeRetry().start([this] { forceClose(); });
    return;
  }
  dialogsWait().reset();
  if (frame_ && appState().lifecycle.deinitStarted == 0) {
    QVLOG("force closing window");
    frame_->Close(true);
  }
}

// Tried again from each loop that runs until start-up has ended, then from the main loop. A
// dialog start-up waits on would hold it (and the close) forever; one it opens later is ended
// the same way.
void StrundelApp::closeAfterStartUp() {
  if (openModalDialogs().count() > 0) {
    endDialogs();
  } else {
    dialogsWait().reset();
  }
  closeRetry().start([this] {
    if (startingUp_)
      closeAfterStartUp();
    else
      forceClose();
  });
}

void StrundelApp::endDialogs() {
  if (dialogsWait().overdue()) exitFromInsideDialogs();
  endRunningModalDialogs();
}

// The loops below on the stack can no longer be returned through: the whole shutdown runs from
// inside them (the frame's close stops the render thread, then saves the settings and the
// library) and the process ends there, without unwinding into windows it has torn down.
void StrundelApp::exitFromInsideDialogs() {
  QVLOG("a dialog did not end within %d s of the close: saving and exiting from inside it",
        static_cast<int>(kDialogsEndWait.count()));
  if (appState().lifecycle.deinitStarted == 0) {
    if (frame_) {
      frame_->internalOnClose();
    } else {
      deinitApp(nullptr);
    }
  }
  QVLOG("exiting from inside a dialog");
  std::fflush(nullptr);
  std::_Exit(0);
}
