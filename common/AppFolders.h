// The folders the application works with and where they come from: the process-wide folder
// values set once by start-up (before any worker thread starts, so reading them needs no
// lock), the user's Documents folder and the application's resources folder.
//
// Resources are looked up in $VELMORANT_RESOURCES_DIR when it is set (tests, installed
// layouts), else in the "resources" folder beside the executable.
#pragma once

#include "common/QVString.h"

// The process's folders, set by start-up before the threads start and read-only after (tests
// set them before they run what reads them).
struct QVProcessFolders {
  // The working folder at start-up, without a trailing '/'.
  QVString app;
  // The user's home folder, with a trailing '/'.
  QVString userHome;
  // The data folder's Samples folder, with a trailing '/'.
  QVString samples;
};
QVProcessFolders& processFolders();

QVString GetAppDir();
QVString GetUserHomeDir();
QVString GetSamplesDir();

// The environment variable that overrides where resources are read from.
inline constexpr char kResourcesDirVariable[] = "VELMORANT_RESOURCES_DIR";
// Size of the buffer GetResourcesDir_Apple writes into.
inline constexpr int kResourcesDirBytes = 4096;

// The user's Documents folder, without a trailing '/'; "" when the system names none.
QVString getDocumentsFolder_Apple();
// The resources folder with a trailing '/' into `out` (kResourcesDirBytes); "" when it
// cannot be found or does not fit.
void GetResourcesDir_Apple(char* out);
// The resources folder with a trailing '/', followed by `relative` without its leading '/'
// and with a trailing one; "" and "/" give the resources folder itself.
QVString getResourcesDir(QVString const& relative);
// The iTunes library location from that application's preferences, which exist only on its
// own platform: always false here, so callers go on to their fixed fallback paths.
bool getiTunesLibraryXmlPath_Apple(QVString* out);

// Hooks called by start-up, shutdown and the per-frame tick; nothing to do on this platform.
void screenSaverInit();
void screenSaverDeinit();
void screenSaverHeartBeat();
