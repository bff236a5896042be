#include "main_dj/actions/QVRecordingActions.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/AppFolders.h"
#include "gui/QVChooserDialogs.h"
#include "gui/QVDialogs.h"
#include "main_dj/frame/QVActionControls.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVAppState.h"
#include "soundio/QVAudioMultiOutput.h"

namespace {

constexpr char kButton[] = "recording";

// The chooser's type list, in its order: every format the recorder writes, MP3 last (offered
// only when an encoder is found).
struct TRecordingFormat {
  char const* label;
  char const* extension;
};
constexpr TRecordingFormat kFormats[] = {{"Apple AIFF (*.aif)", "aif"}, {"WAV (*.wav)", "wav"}, {"MP3 (*.mp3)", "mp3"}};
constexpr int kFormatCount = static_cast<int>(std::size(kFormats));
constexpr int kMp3Format = 2;
// The endings the recorder tells a format by.
constexpr char const* kRecorderEndings[] = {".aiff", ".aif", ".wav", ".mp3"};

bool canRecord() { return appState().objects.audioEngine != nullptr && appState().objects.mainFrame != nullptr; }

// The chooser asked about overwriting the name as typed; a name completed after it was not
// asked about, and an earlier recording must never be lost without a question.
bool mayWriteRecording(QVString const& chosen, QVString const& completed) {
  if (completed == chosen || !std::filesystem::exists(std::filesystem::u8path(completed.toStdString()))) return true;
  QVString message;
  message.printf("The file %s already exists. Do you want to replace it?", completed.toStdString().c_str());
  return showConfirmationDialog(message, "Confirm");
}

void startRecording() {
  TQVFileChoice choice;
  choice.title = getTextName(GetTextIndex("txt_saverec_title"));
  choice.folder = processFolders().userHome;
  choice.wildcard = recordingWildcard(appState().objects.audioEngine->output().canRecordMp3());
  choice.name = defaultRecordingName(std::time(nullptr));
  choice.save = true;
  TQVChosenFile const chosenFile = chooseFileAndType(appState().objects.mainFrame, choice);
  QVString const& chosen = chosenFile.path;
  bool started = false;
  if (!chosen.isEmpty()) {
    QVString const path = completeRecordingName(chosen, chosenFile.type);
    if (mayWriteRecording(chosen, path)) started = appState().objects.audioEngine->output().startRecording(path.toStdString().c_str());
  }
  setActionSwitched(kButton, 0, started, false);
}

void FRecordingChooseType(int value, int tag, int deck, QVDrawNode* node) { FRecording(value, tag, deck, node); }

}  // namespace

QVString completeRecordingName(QVString const& chosen, int type) {
  // Left on the type the chooser starts on, the name says which format the user wants.
  if (type <= 0 || type >= kFormatCount) {
    QVString const lower = chosen.asciiLowercase();
    if (lower.contains(".aif") || lower.contains(".mp3") || lower.contains(".wav")) return chosen;
    return chosen + ".aif";
  }
  // Another type chosen in the list: the name's ending follows it.
  QVString base = chosen;
  for (char const* ending : kRecorderEndings) {
    if (!chosen.endsWithAsciiNoCase(ending)) continue;
    base = chosen.left(chosen.len() - static_cast<int>(std::strlen(ending)));
    break;
  }
  return base + "." + kFormats[type].extension;
}

QVString recordingWildcard(bool mp3) {
  QVString wildcard;
  for (int i = 0; i < kFormatCount; ++i) {
    if (i == kMp3Format && !mp3) continue;
    if (!wildcard.isEmpty()) wildcard += "|";
    wildcard += QVString(kFormats[i].label) + "|*." + kFormats[i].extension;
  }
  return wildcard;
}

QVString defaultRecordingName(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char name[64];
  // Digits only from strftime's numeric fields: the same in every locale; no colon, which
  // other systems refuse in a file name.
  std::strftime(name, sizeof name, "Recording %Y-%m-%d %H-%M-%S.aif", &local);
  return name;
}

void FRecording(int value, int tag, int deck, QVDrawNode*) {
  if (deferredToMainThread([=] { FRecording(value, tag, deck, nullptr); }) || !canRecord()) return;
  if (value != 0) {
    startRecording();
    return;
  }
  appState().objects.audioEngine->output().stopRecording();
  setActionSwitched(kButton, 0, false, false);
}

TQVActionHandlerEntry const kRecordingHandlers[] = {
    {"FRecordingChooseType", QVHandlerForm::Action, {&FRecordingChooseType}},
};
int const kRecordingHandlerCount = static_cast<int>(std::size(kRecordingHandlers));
