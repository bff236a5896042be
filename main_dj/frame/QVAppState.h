// QVAppState: what the application keeps between events, in one place, grouped by concern.
// The engine keeps its own state (decks, mixer, samplers); this is what the layer above it
// holds: the objects start-up makes, the folders, the windows it has open, the modes and
// selections the handlers remember, and the running automatic crossfade.
//
// Owner: the main thread. One instance for the process, reached through appState(); start-up
// fills it, shutdown empties it, and a test resets what it set.
//
// Hand-overs to other threads (each field says which concern it belongs to; the others are
// the main thread's alone):
// - Render thread (the tick, and the handlers scripts and controllers reach from it): the
//   object pointers and folders are written by start-up and shutdown only, before the tick is
//   installed and after it is removed, so the render thread reads them plainly. Every field
//   the render thread also writes or reads while the main thread may write it is an atomic:
//   `lifecycle`, `settings`, `lists.lastFocusedPlaylist` (a QVAtomicPointer, release/acquire),
//   `effects`, `automix` (a crossfade's fields are stored before `isMixing`, release), `loading`,
//   `pitchKey` and `sampler`.
// - Audio thread: reads nothing here; the engine's own atomics and requests carry what it
//   needs.
// - Workers: the "analyze" worker reads `settings.updateBatchAudioDetection` (and clears it)
//   and `objects.batchAudioDetection`, which only it uses once start-up made it.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "common/QVAtomicPointer.h"
#include "common/QVString.h"

class CTempoDialog;
class QVAudioEngine;
class QVBatchAudioDetection;
class QVInfoWindow;
class QVMainFrame;
class QVNodePlaylist;
class QVPreferences;
class QVPreferencesDialog;
class QVThread;
class QVVideoRecorder;
class wxMenu;
class wxWindow;

struct QVAppState {
  // The process-wide objects: null before start-up made them and after shutdown deleted them;
  // every reader tests them, because handlers can be reached before and after (a refused
  // start, a late controller message).
  struct Objects {
    QVMainFrame* mainFrame = nullptr;
    // The assembled engine (decks, strips, mixer, output, samplers, pre-listen).
    QVAudioEngine* audioEngine = nullptr;
    // The one settings store; null until the preferences system exists.
    QVPreferences* preferences = nullptr;
    // Records the video output with the master mix.
    QVVideoRecorder* videoRecorder = nullptr;
    // Whole-file analysis; used only by the "analyze" worker once made.
    QVBatchAudioDetection* batchAudioDetection = nullptr;
    QVThread* scratchThread = nullptr;
    QVThread* analyzeThread = nullptr;
  };

  // Where the application is in its life.
  struct Lifecycle {
    // The command line asked for the developer's run ("runFromIDE").
    bool runFromIDE = false;
    std::time_t startTime = 0;
    // 0 until the very last step of start-up; the preference change handler reads it.
    std::atomic<uint8_t> completelyLoaded{0};
    // 0 until shutdown starts, then 1 for good.
    std::atomic<uint8_t> deinitStarted{0};
  };

  // With a trailing '/': the user's configuration folder, Documents folder and the data
  // folder with its subfolders. Worked out once at the very start of the application
  // object's start-up and never changed afterwards.
  struct Folders {
    QVString usrAppData;
    QVString usrDocuments;
    QVString appData;
    QVString database;
    QVString settings;
    QVString demoSongs;
    QVString skins;
    QVString controllers;
    QVString effects;
    // True when the data folder did not exist at start-up.
    bool isFirstRun = false;
  };

  // The application's own windows and menus while they are open; main thread only.
  struct Windows {
    wxWindow* loadingProgress = nullptr;
    QVPreferencesDialog* preferencesDialog = nullptr;
    CTempoDialog* tempoDialog = nullptr;
    QVInfoWindow* infoFrame = nullptr;
    // The external-effects menu (one item), remade at start-up.
    wxMenu* fxMenu = nullptr;
  };

  // Settings other parts read, with their values before any preference applies. Written by
  // the preference change handler (on whichever thread writes the preference).
  struct Settings {
    std::atomic<int> videoMixingWindow{0};
    std::atomic<int> crossfadersLocked{1};
    // Deck time displays show the remaining time.
    std::atomic<int> elapsedTimeDisplaysRemain{0};
    // The analysis worker remakes its whole-file analyser before its next file (and clears it).
    std::atomic<bool> updateBatchAudioDetection{false};
    // The high-quality key lock's warning was shown once this run.
    std::atomic<bool> hqTimepitchWarningDisplayed{false};
  };

  // The list views.
  struct Lists {
    // The track list view that last had the keyboard focus: set on the main thread, read by
    // the tick on the render thread.
    QVAtomicPointer<QVNodePlaylist> lastFocusedPlaylist;
    // The next file of the linked video folder.
    std::atomic<int> linkVideoFilesCursorPos{0};
    // The search runs in the streaming service's special list.
    std::atomic<bool> onPulselockerSearch{false};
    // The media type every list is filtered to (audio 0, video 1, karaoke 2), -1 for none;
    // main thread (the filter handlers).
    int filterMediaType = -1;
  };

  // Which built-in effect each generic slot shows, and which the pad's axes drive (rows of
  // internalFx). Decks 0 and 1 are used.
  struct Effects {
    std::atomic<int> currentFxBank[2][8] = {};
    std::atomic<int> fxSelectedX[8] = {};
    std::atomic<int> fxSelectedY[8] = {};
  };

  // The automatic crossfade, shared with the mixer's fixed-direction crossfades and the
  // crossfader's hand moves.
  struct AutoMix {
    std::atomic<int> isMixing{0};     // 1 while a crossfade runs
    std::atomic<int> aToB{0};         // 1: towards deck B (127), 0: towards deck A (0)
    std::atomic<float> step{0.0f};    // crossfader units a frame
    std::atomic<float> pos{0.0f};     // the crossfade's own crossfader position, 0..127
    std::atomic<int> alwaysInSync{0};  // sync lock; nothing in the application sets it
  };

  // Per deck, around a track load.
  struct Loading {
    // The next accepted load starts playing once opened and asks nothing. Set by automatic
    // mixing on the render thread, used up by the load on either thread.
    std::atomic<int> playAfterLoading[2] = {};
    // A slow pitch reset runs; every accepted load and unload stops it.
    std::atomic<int> slowResetPitch[2] = {};
  };

  // Per deck (0..3): the key-shift knob's value as its change handler last took it, in quarter
  // semitones; finer than the shift the stepper setting lets through to the deck, and where the
  // key stepper steps from.
  struct PitchKey {
    std::atomic<int> keyKnob[4] = {};
  };

  struct Sampler {
    // The slot being filled by samplerLoadAudioAndSetDetails, -1 otherwise.
    std::atomic<int> loadingSamplerNo{-1};
  };

  Objects objects;
  Lifecycle lifecycle;
  Folders folders;
  Windows windows;
  Settings settings;
  Lists lists;
  Effects effects;
  AutoMix automix;
  Loading loading;
  PitchKey pitchKey;
  Sampler sampler;
};

// The application's state; the one accessor every function goes through.
QVAppState& appState();
