#include "main_dj/QVApplication.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/AtomicFile.h"
#include "common/FileUtils.h"
#include "common/LanguageChoiceWx.h"
#include "common/QVLogging.h"
#include "common/Translations.h"
#include "gui/QVDialogs.h"
#include "gui/QVMainThread.h"
#include "gui_nodes/QVNodeManager.h"
#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVApplicationFolders.h"
#include "main_dj/QVMainFrame.h"
#include "main_dj/QVMessageWindow.h"
#include "main_dj/QVShutdown.h"
#include "main_dj/QVStartup.h"
#include "main_dj/QVSkinScriptHost.h"
#include "main_dj/QVStartupStandIns.h"

bool runFromIDE = false;

namespace {

constexpr int kLanguageChoiceId = 10101;
constexpr char kProductName[] = "Velmorant";

QVLanguageChooser languageChooser;

void setRunFromIDEFlag(bool on) { runFromIDE = on; }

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

QVString activeLanguageFile() { return theSettingsDir + "language.xml"; }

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

StrundelApp::StrundelApp() { Bind(wxEVT_CLOSE_WINDOW, &StrundelApp::OnClose, this); }

StrundelApp::~StrundelApp() = default;

bool StrundelApp::OnInit() {
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  wxUpdateUIEvent::SetUpdateInterval(-1);
  if (argc > 1 && wxString(argv[1]) == "runFromIDE") setRunFromIDE(true);
  InitializeApplicationFolders();
  if (!LoadLanguageFileOrShowLanguageSelector()) return false;
  wxInitAllImageHandlers();
  loadingProgressFrame = showSpecialMessageWindow("Loading...", "Loading database and settings. Please wait.",
                                                  "loading.png", 1, true);

  nodeManager_ = std::make_unique<QVNodeManager>();
  nodeManager_->initializeAllNodes();
  installSkinScriptHost(*nodeManager_);
  auto* frame = new QVMainFrame(*nodeManager_, kProductName, wxSize(100, 100));
  frame->SetPosition(wxPoint(50, 50));
  frame->setCloseCallback(&deinitApp);
  frame_ = frame;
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

void StrundelApp::forceClose() {
  if (frame_ && deinitStarted == 0) {
    QVLOG("force closing window");
    frame_->Close(true);
  }
}
