/*
 * Turns what each deck reports into what the skin shows: captions, slider and knob positions,
 * artwork, the overview and controller notifications. Afis_TIME handles one deck per call: it
 * takes the deck's status code, then a copy of its frame data, passes a code to handleStatus and
 * spreads the running displays over the frames. updateTrackInfoGraphics follows the focused
 * playlist's cursor and fills the track panel. Database work and dialogs are handed to the main
 * thread with copied values; panel rows come back through a mailbox, matched by request number so
 * that late answers are dropped.
 */
#include "main_dj/tick/QVDisplayUpdates.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "actions_dj/Translations.h"
#include "common/QVLogging.h"
#include "common/QVUtilities.h"
#include "common/SharedCells.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "dsp/analysis/AutoGainHeadroom.h"
#include "dsp/base/PitchKeyNames.h"
#include "dsp/deck/CSoundSource.h"
#include "gui/QVDialogs.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeBackImage.h"
#include "gui_nodes/QVNodeJogWheel.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/QVNodeRoundedProgress.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeText.h"
#include "gui_nodes/QVTrackPanelTexts.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVAppServices.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/actions/QVAutoMix.h"
#include "main_dj/actions/QVDeckTransportActions.h"
#include "main_dj/tick/QVGuiTick.h"
#include "main_dj/actions/QVLoopActions.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/actions/QVPitchKeyActions.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/engine/QVDeckFrameSnapshots.h"
#include "main_dj/engine/QVEngineReads.h"
#include "main_dj/frame/QVAppState.h"
#include "tags/QVTag.h"

namespace {

// Turns frame counts into time: 132300 frames are 3000 ms.
constexpr int kDisplaySampleRate = 44100;
// Just under a millisecond at 44100 frames a second. With a length of 1000000, position 999957
// counts as the end and 999956 does not.
constexpr int kEndOfTrackFrames = 43;

// Holds indices only; the controls are looked up again at each use, and a null result there means
// nothing to update.
struct DisplayControls {
  int pos = GetActionIndex("deck_pos");
  int bpm = GetActionIndex("deck_bpm");
  int progress = GetActionIndex("deck_progress");
  int elapsed = GetActionIndex("deck_elapsed");
  int remained = GetActionIndex("deck_remained");
  int songName = GetActionIndex("deck_songname");
  int artistName = GetActionIndex("deck_artistname");
  int titleName = GetActionIndex("deck_titlename");
  int wheel = GetActionIndex("deck_wheel");
  int albumArt = GetActionIndex("img_album_art");
  int gain = GetActionIndex("deck_gain");
  int eq[3] = {GetActionIndex("deck_eq_low"), GetActionIndex("deck_eq_mid"), GetActionIndex("deck_eq_high")};
  // These three index the text table and go to getTextName, not to skinControlAs like the action
  // indices around them.
  int textNotLoaded = GetTextIndex("txt_file_not_loaded");
  int textTooBig = GetTextIndex("txt_file_too_big");
  int textLoading = GetTextIndex("txt_loading1");
  // The order must match the array of texts in showPanel, which pairs the two by position.
  int panel[14] = {GetActionIndex("track_info_artist"),  GetActionIndex("track_info_title"),
                   GetActionIndex("track_info_time"),    GetActionIndex("track_info_bpm"),
                   GetActionIndex("track_info_key"),     GetActionIndex("track_info_genre"),
                   GetActionIndex("track_info_year"),    GetActionIndex("track_info_album"),
                   GetActionIndex("track_info_track"),   GetActionIndex("track_info_comment"),
                   GetActionIndex("track_info_filename"), GetActionIndex("track_info_added"),
                   GetActionIndex("track_info_lastplayed"), GetActionIndex("track_info_rating")};
  int panelImage = GetActionIndex("track_info_image");
};

// Filled on the first call rather than at program start, so the action and text names must be
// registered before anything here runs.
DisplayControls const& displayControls() {
  static DisplayControls const c;
  return c;
}

void setDisplayText(int action, int deck, QVString const& text) {
  if (auto* label = skinControlAs<QVNodeText>(action, deck)) label->setCaption(text);
}

// A null path clears the artwork. The wheel is looked up per deck but the album image without one,
// so that image follows whichever deck called last.
void setArtwork(int deck, QVString const* path) {
  auto* wheel = skinControlAs<QVNodeJogWheel>(displayControls().wheel, deck);
  auto* image = skinControlAs<QVNodeBackImage>(displayControls().albumArt);
  if (path != nullptr) {
    if (wheel != nullptr) wheel->setArtworkImage(*path);
    if (image != nullptr) image->setArtworkImage(*path);
  } else {
    if (wheel != nullptr) wheel->clearArtworkImage();
    if (image != nullptr) image->clearArtworkImage();
  }
}

// The deck's overview peaks so far (one per 100 frames) to its position slider.
void showOverview(CSoundSource& source, int deck) {
  auto* slider = skinControlAs<QVNodeSliderKnob>(displayControls().pos, deck);
  if (slider == nullptr) return;
  // The streaming thread writes the cells meanwhile: they are read one by one as it writes them.
  static std::vector<float> peaks;  // render thread only
  // Holding the shared pointer keeps the arrays alive through the copy, even if the deck lets go
  // of them meanwhile.
  std::shared_ptr<TDeckDisplayArrays const> const arrays = source.displayArrays();
  int const count = arrays ? arrays->count : 0;
  peaks.resize(std::max(count, 0));
  if (count > 0) shared_cells::copyOut(arrays->envelope.get(), 0, count, peaks.data());
  slider->updateData(peaks.data(), count);
}

// Applies the track's automatic gain; false when it is not known or not wanted.
bool applyAutoGain(TQVDatabaseTrack const& details, int deck, char const* logFormat) {
  if (!details.pgainValid || !preferenceIsOn("UseAutoGain")) return false;
  float const applied = appliedGainForStoredDb(details.pgain);
  if (auto* knob = skinControlAs<QVNodeSliderKnob>(displayControls().gain, deck)) {
    // The knob counts in tenths: an applied gain of -3.26 gives -32.6, rounded to -33.
    knob->SetPos(static_cast<int>(std::lrintf(10.0f * applied)), true);
  }
  // The caller's format must take exactly two floating-point values, the stored gain and then the
  // applied one.
  QVLOG(logFormat, details.pgain, applied);
  return true;
}

void announceTexts(int deck, std::string const& artist, std::string const& title) {
  SetControllerNotification("artist", deck, 0, 0.0, artist.c_str());
  SetControllerNotification("title", deck, 0, 0.0, title.c_str());
}

// Fills everything known as soon as the file is open. Length and gain may still be provisional:
// trackReady sets the slider's range and the gain again after the analysis.
void trackOpened(CSoundSource& source, DeckDisplaySnapshot const& frame, int deck) {
  int const length = frame.lengthFrames;
  DisplayControls const& c = displayControls();
  QVString const artist = source.GetArtist();
  QVString const title = source.GetTitle();
  QVString const path = source.GetFileName();
  setDisplayText(c.songName, deck, QVTag::composeArtistTitleString(artist, title));
  setDisplayText(c.artistName, deck, artist);
  setDisplayText(c.titleName, deck, title);
  // The position slider counts in hundreds of frames, the same step as the overview peaks and as
  // SetPos in showPositionTempoProgress; the three must change together. 441000 frames give a
  // maximum of 4410.
  if (auto* slider = skinControlAs<QVNodeSliderKnob>(c.pos, deck)) slider->SetMax(length / 100);
  FDeck_CuePoint(0, frame.selectedCue(), deck);
  applyAutoGain(source.GetCurrentDetails(), deck, "loaded autoGain = %f dB (applied %f dB)");
  if (preferenceIsOn("RememberSongEq")) {
    float eq[3] = {0, 0, 0}, gain = 0;
    source.GetEqGainValues(eq[0], eq[1], eq[2], gain);
    for (int band = 0; band < 3; ++band) {
      // A stored -12 becomes -4 and puts the knob at -40; a stored +6 is used as it is and gives
      // 60.
      float const stored = eq[band] < 0 ? eq[band] / 3.0f : eq[band];  // the cut side is kept at a third
      if (auto* knob = skinControlAs<QVNodeSliderKnob>(c.eq[band], deck)) knob->SetPos(int(stored * 10.0f), true);
    }
  }
  // Recording the play writes the database: not on this thread.
  runOnMainThread([path] { QVDatabase::getInstance()->updateTrack(path, -1, -1, true, nullptr, false, 0); });
  announceTexts(deck, artist.toStdString(), title.toStdString());
  setArtwork(deck, &path);
}

void openFailed(CSoundSource& source, int deck) {
  DisplayControls const& c = displayControls();
  setDisplayText(c.artistName, deck, "");
  QVString message = source.takeLoadError();
  // The deck's own reason comes first; the general text stands in when it gave none.
  if (message.isEmpty()) message = getTextName(c.textNotLoaded);
  setDisplayText(c.songName, deck, message);
  setDisplayText(c.titleName, deck, message);
  setArtwork(deck, nullptr);
  announceTexts(deck, "", "");
}

void trackReady(CSoundSource& source, DeckDisplaySnapshot const& frame, int deck) {
  TQVDatabaseTrack const details = source.GetCurrentDetails();
  if (!applyAutoGain(details, deck, "autoGain = %f dB (applied %f dB)")) QVLOG("autoGain NOT applied");
  // Zeroed so that the key is an empty string if no name is written.
  char keyName[16] = {};
  getPitchKeyNameForUI(source.GetOriginalKeyIndex(), keyName, false, false);
  QVString const path = source.GetFileName();
  float const bpm = frame.bpm;
  int const length = frame.lengthFrames;
  // The product is formed in double: as an int, length * 1000 would overflow beyond 2147483
  // frames, about 49 seconds of sound.
  int const durationMs = static_cast<int>(std::lrint(double(length) * 1000.0 / kDisplaySampleRate));
  // Decoding may have found the track shorter than its file declared when it opened.
  if (auto* slider = skinControlAs<QVNodeSliderKnob>(displayControls().pos, deck)) slider->SetMax(length / 100);
  std::string const key = keyName;
  bool const gainValid = details.pgainValid;
  float const gain = details.pgain;
  // Captures copies and not the source: by the time this runs on the main thread the deck may hold
  // another track.
  runOnMainThread([=] {
    QVDatabase::getInstance()->updateTrack(path, bpm, durationMs, false, key.c_str(), gainValid, gain);
  });
  UpdatePitchKeyLabel(deck);
  showOverview(source, deck);
}

// The track whose opening the deck's texts show. The deck keeps only its latest code, so a
// short track's analysis can replace "opened" before a frame takes it; the texts of such a
// track are filled when its later codes arrive.
QVString openedShown[QVAudioEngine::kDecks];

void showOpenedOnce(CSoundSource& source, DeckDisplaySnapshot const& frame, int deck) {
  QVString const path = source.GetFileName();
  // Without a length nothing is recorded, so a later code tries again. Once the path is recorded,
  // the analysing and ready codes for the same track pass without filling the texts twice.
  if (frame.lengthFrames < 1 || path == openedShown[deck]) return;
  openedShown[deck] = path;
  trackOpened(source, frame, deck);
}

// The track's texts and record (under the deck's details lock) are read only on a code's frame;
// the rest comes from the frame's copy of the deck.
void handleStatus(CSoundSource& source, DeckDisplaySnapshot const& frame, int deck, int code) {
  DisplayControls const& c = displayControls();
  switch (code) {
    case CSoundSource::kStatusLoadRequested:
      // Forgetting the path lets the same file, loaded again, fill its texts anew.
      openedShown[deck] = QVString();
      if (auto* slider = skinControlAs<QVNodeSliderKnob>(c.pos, deck)) slider->updateData(nullptr, 0);
      setArtwork(deck, nullptr);
      return;
    case CSoundSource::kStatusOpened:
      openedShown[deck] = QVString();
      return showOpenedOnce(source, frame, deck);
    case CSoundSource::kStatusAnalysing:
      return showOpenedOnce(source, frame, deck);
    case CSoundSource::kStatusFailed:
      return openFailed(source, deck);
    case CSoundSource::kStatusLoading:
      return showOverview(source, deck);
    case CSoundSource::kStatusReady:
      // Must come before trackReady: trackOpened sets the gain from the record as it was at
      // opening, and would otherwise overwrite the analysed one.
      showOpenedOnce(source, frame, deck);
      return trackReady(source, frame, deck);
    case CSoundSource::kStatusRefused: {
      QVString const notLoaded = getTextName(c.textNotLoaded);
      setDisplayText(c.songName, deck, notLoaded);
      setDisplayText(c.titleName, deck, notLoaded);
      setDisplayText(c.artistName, deck, "");
      QVString const message = getTextName(c.textTooBig);
      // The dialog belongs to the main thread; the text is copied because this function has
      // returned by then.
      runOnMainThread([message] { showMessageDialog(message, ""); });
      return;
    }
    case CSoundSource::kStatusStreamProgress: {
      char percent[16];
      // The progress is a fraction: 0.374 shows as " 37%".
      std::snprintf(percent, sizeof percent, " %d%%",
                    int(std::lrintf(100.0f * source.streamProgress())));
      QVString const text = getTextName(c.textLoading) + percent;
      setDisplayText(c.songName, deck, text);
      setDisplayText(c.titleName, deck, text);
      return;
    }
    default:
      return;
  }
}

std::string twoDecimals(double value) {
  char text[32];
  // to_chars ignores the locale, so the decimal separator is a point in every language. It writes
  // no terminator, hence the byte held back. 127.996 gives "128.00".
  auto const result = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 2);
  *result.ptr = '\0';
  return text;
}

void showPositionTempoProgress(DeckDisplaySnapshot const& frame, int deck, int length, int position) {
  DisplayControls const& c = displayControls();
  if (auto* slider = skinControlAs<QVNodeSliderKnob>(c.pos, deck)) slider->SetPos(position / 100, false);
  // The deck's own pitch, not the slider's place: a skin may show it anywhere, or not at all.
  double const pitchValue = pitchSliderPositionOf(frame.state);
  // The pitch value is in ten-thousandths and a positive one slows the track: 128 BPM at -500
  // shows 134.40, at +500 121.60.
  setDisplayText(c.bpm, deck, twoDecimals(frame.bpm * (1.0 - pitchValue / 10000.0)).c_str());
  if (auto* progress = skinControlAs<QVNodeRoundedProgress>(c.progress, deck)) {
    // An empty deck gives 0 instead of dividing by zero; a position before the start is raised to
    // 0 below.
    float const fraction = length < 1 ? 0.0f : float(position) / float(length);
    progress->updatePos(fraction > 0 ? fraction : 0.0f);
  }
}

void showTimes(int deck, int length, int position) {
  QVString const elapsed = convert_sample_time_to_digits(position, kDisplaySampleRate, nullptr, 0).c_str();
  QVString const remaining = convert_sample_time_to_digits(length - position, kDisplaySampleRate, nullptr, 0).c_str();
  // The setting exchanges the two labels: one minute into a three-minute track, the elapsed label
  // then shows two minutes.
  bool const swapped = appState().settings.elapsedTimeDisplaysRemain != 0;
  setDisplayText(displayControls().elapsed, deck, swapped ? remaining : elapsed);
  setDisplayText(displayControls().remained, deck, swapped ? elapsed : remaining);
}

// The track panel's row is read on the main thread, which may wait for the database; the
// tick shows the result on a later frame.
struct PanelMailbox {
  std::mutex lock;
  // There is one slot: a newer result replaces one not yet taken.
  bool ready = false;
  uint64_t request = 0;
  QVTrackPanelTexts texts;
};
PanelMailbox mailbox;
// Only compared, never followed, so it may outlive the list it points to.
QVList* lastList = nullptr;
int lastCursor = -1;
// Number of the latest request. It also rises when the selection empties and on a reset, which
// makes every read still under way stale.
uint64_t panelRequest = 0;

void showPanel(QVTrackPanelTexts const& t) {
  DisplayControls const& c = displayControls();
  // Same order as DisplayControls::panel.
  std::string const* texts[14] = {&t.artist, &t.title,   &t.time,  &t.bpm,      &t.key,   &t.genre,      &t.year,
                                  &t.album,  &t.track,   &t.comment, &t.filename, &t.added, &t.lastPlayed, &t.rating};
  for (int i = 0; i < 14; ++i) setDisplayText(c.panel[i], 0, texts[i]->c_str());
  if (auto* image = skinControlAs<QVNodeBackImage>(c.panelImage)) {
    if (t.imagePath.empty()) image->clearArtworkImage();
    else image->setArtworkImage(t.imagePath.c_str());
  }
}

// Main thread. The list is found again by its serial: it may have gone since the request.
void readPanelRow(uint64_t listSerial, int cursor, uint64_t request) {
  // Starts from the empty texts, so a list that has gone or a row that cannot be read blanks the
  // panel instead of leaving the previous track there.
  QVTrackPanelTexts texts = emptyTrackPanelTexts();
  TQVListTrack row;
  TQVDatabaseTrack record;
  bool read = false;
  QVList::withRegisteredList(listSerial, [&](QVList* list) { read = list->getRowDataFull(cursor, &row, &record); });
  if (read) texts = makeTrackPanelTexts(record);
  // Locked only after the database has been read, so the lock is held just for the handover.
  std::lock_guard<std::mutex> guard(mailbox.lock);
  mailbox.ready = true;
  mailbox.request = request;
  mailbox.texts = std::move(texts);
}

void takePanelResult() {
  // Never waits for the main thread; the result stays in the box if the lock is taken.
  std::unique_lock<std::mutex> guard(mailbox.lock, std::try_to_lock);
  if (!guard.owns_lock() || !mailbox.ready) return;  // again on the next step
  mailbox.ready = false;
  // An answer to an older request is discarded, so quick cursor moves cannot show a row already
  // left. The lock is still held while the panel is filled.
  if (mailbox.request == panelRequest) showPanel(mailbox.texts);
}

}  // namespace

void Afis_TIME(int deck) {
  // The range check also guards openedShown, which is indexed by deck further down.
  if (appState().objects.audioEngine == nullptr || deck < 0 || deck >= QVAudioEngine::kDecks) return;
  CSoundSource& source = appState().objects.audioEngine->deck(deck);
  // Taken whole: a code the deck raises meanwhile waits for the next frame. A code is raised
  // after what it reports (an open's length, a shortened track), so the deck is read after it.
  int const code = source.takeStatusCode();
  DeckDisplaySnapshot const& frame = takeDeckFrameSnapshot(deck);
  int const length = frame.lengthFrames;
  int const position = length >= 1 ? frame.positionFrames : 0;
  if (code > 0) {
    // Goes out before the code is handled, so controllers hear "justLoaded" ahead of the artist
    // and title.
    SetControllerNotification("justLoaded", deck, code, 0.0, nullptr);
    handleStatus(source, frame, deck, code);
  }
  if (source.takeLoopStateChanged()) UpdateLoopButtonsState(deck);
  int const step = guiTickState().frameCounter;
  // The remainder keeps decks 0 and 1 apart: deck 0 is drawn on steps 0, 5, 10 and deck 1 on steps
  // 1, 6, 11.
  if (step % 5 == deck % 2) showPositionTempoProgress(frame, deck, length, position);
  // Deck 0 shows its times on even steps and deck 1 on odd ones; on its other steps a deck runs
  // the automix check. The end of a track is thus tested every second step.
  if (step % 2 == deck % 2) {
    showTimes(deck, length, position);
    // A track that plays to its end stops at its cue; an empty deck has no end.
    if (length >= 1 && length - position <= kEndOfTrackFrames) source.CUE();
  } else {
    autoMixDeckTrigger(deck, length, position);
  }
}

void updateTrackInfoGraphics() {
  // Taken before the cursor is looked at, while panelRequest still names the request the result
  // may answer.
  takePanelResult();
  QVNodePlaylist* const focused = appState().lists.lastFocusedPlaylist;
  QVList* const list = focused != nullptr ? focused->shownList() : nullptr;
  int const cursor = list != nullptr ? list->getMainCursor() : -1;
  if (list == lastList && cursor == lastCursor) return;
  lastList = list;
  lastCursor = cursor;
  // Raised before the empty case too, so a read begun for the previous row cannot refill a panel
  // just emptied.
  uint64_t const request = ++panelRequest;
  if (cursor < 0) {
    showPanel(emptyTrackPanelTexts());
    return;
  }
  // The serial travels instead of the pointer, since the list may be destroyed before the main
  // thread gets to it.
  uint64_t const serial = list->serial();
  runOnMainThread([serial, cursor, request] { readPanelRow(serial, cursor, request); });
}

// Makes the next update treat a shown list as changed and the next status code fill the deck's
// texts again, even for the same track and row.
void resetTrackInfoPanel() {
  for (QVString& shown : openedShown) shown = QVString();
  lastList = nullptr;
  lastCursor = -1;
  // A read still under way will deliver an older number and be dropped; a result already delivered
  // is discarded below.
  ++panelRequest;
  std::lock_guard<std::mutex> guard(mailbox.lock);
  mailbox.ready = false;
}
