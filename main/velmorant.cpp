// The process entry: the graphics set-up that must come before any Xlib call, the termination
// signals routed to the main loop's forced close (before any thread starts, so that every
// thread inherits their blocking), the GL driver's load and the library file's read begun
// beside the toolkit's start, then the toolkit's entry with our application object, and the
// process's end.
#include <wx/app.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/QVLogging.h"
#include "main/AnsweringChooserResponder.h"
#include "main/AnsweringDialogResponder.h"
#include "main_dj/QVApplication.h"
#include "platform/gl/GlDriverWarmup.h"
#include "platform/gl/GraphicsProcess.h"
#include "platform/system/PlatformSignals.h"

wxIMPLEMENT_APP_NO_MAIN(StrundelApp);

namespace {

// Set to "yes" or "no": every dialog is answered so, and logged, instead of shown.
constexpr char kAnswerDialogsVariable[] = "VELMORANT_ANSWER_DIALOGS";

std::unique_ptr<AnsweringDialogResponder> answeringResponder() {
  char const* answer = std::getenv(kAnswerDialogsVariable);
  if (answer == nullptr || answer[0] == '\0') return nullptr;
  auto responder = std::make_unique<AnsweringDialogResponder>(std::strcmp(answer, "yes") == 0);
  setDialogResponder(responder.get());
  setLanguageChooser([r = responder.get()](TQVLanguageScan const& scan) { return r->chooseLanguage(scan); });
  return responder;
}

void onTerminationSignal(int) {
  if (StrundelApp* app = StrundelApp::whole()) {
    app->requestForcedClose();
    return;
  }
  // No application yet (or any more): nothing is open that a shutdown would save.
  std::_Exit(0);
}

// The sanitizers check the process's teardown (the leak check runs at exit): their builds end
// as every program does.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kFullTeardownAtExit = true;
#else
constexpr bool kFullTeardownAtExit = false;
#endif

// Once the toolkit's entry returns, everything the application keeps is on disk: the shutdown
// wrote and synced every file and waited for the library's save. What an ordinary exit would
// still run are the libraries' destructors (the toolkit's, the GL driver's, the codecs'),
// which only free what the kernel takes back anyway and kept a closed application's process
// alive for a quarter to half a second more, longer on a loaded machine. The log writes each
// line through; the standard streams are flushed.
[[noreturn]] void endProcess(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  prepareGraphicsProcess();
  platform::installTerminationSignals(&onTerminationSignal);
  // The library's reader starts first: while the driver's libraries load, the dynamic loader's
  // lock is held, and no thread can be started until they are in (a tenth of a second, longer
  // on a loaded machine).
  StrundelApp::startBeforeToolkit();
  GlDriverWarmup const glDriver;
  QVLOG("velmorant: built %s %s with C++ %ld", __DATE__, __TIME__, static_cast<long>(__cplusplus));
  QVLOG("velmorant: toolkit %s", wxVERSION_NUM_DOT_STRING);
  QVLOG("velmorant: GDK backend %s", std::getenv("GDK_BACKEND"));
  auto const responder = answeringResponder();
  AnsweringChooserResponder chooserAnswers;
  if (responder != nullptr) setChooserResponder(&chooserAnswers);
  int const status = wxEntry(argc, argv);
  if (kFullTeardownAtExit) return status;
  endProcess(status);
}
