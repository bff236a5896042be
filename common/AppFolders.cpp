/*
 * Answers where the application's folders are. The three getters return copies of the values held
 * by processFolders(), while the Documents and resources folders are worked out at each call.
 */
#include "common/AppFolders.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/PlatformFolders.h"

// Built at the first call, so it is usable however early it is needed.
QVProcessFolders& processFolders() {
  static QVProcessFolders folders;
  return folders;
}

QVString GetAppDir() { return processFolders().app; }
QVString GetUserHomeDir() { return processFolders().userHome; }
QVString GetSamplesDir() { return processFolders().samples; }

QVString getDocumentsFolder_Apple() { return QVString::fromUtf8(platform::documentsFolder()); }

void GetResourcesDir_Apple(char* out) {
  if (out == nullptr) return;
  out[0] = '\0';
  char const* overridden = std::getenv(kResourcesDirVariable);
  std::string folder;
  if (overridden != nullptr && overridden[0] != '\0')
    folder = overridden;
  else if (std::string exe = platform::executableFolder(); !exe.empty())
    folder = exe + "resources";
  if (folder.empty()) return;
  // Added before the size test, so the slash counts towards the limit; the strict comparison
  // leaves room for the terminating zero.
  if (folder.back() != '/') folder += '/';
  // A cut path would name another folder: nothing rather than that.
  if (folder.size() < static_cast<size_t>(kResourcesDirBytes)) std::memcpy(out, folder.c_str(), folder.size() + 1);
}

QVString getResourcesDir(QVString const& relative) {
  char buffer[kResourcesDirBytes];
  GetResourcesDir_Apple(buffer);
  QVString result(buffer);
  QVString sub = relative;
  sub.removeFirstSeparatorIfNeeded();
  sub.appendSeparatorIfNeeded();
  // A bare "/" is not appended, because the folder already ends in one; "/img" becomes "img/" and
  // is.
  if (sub.len() > 1) result += sub;
  return result;
}

bool getiTunesLibraryXmlPath_Apple(QVString* /*out*/) { return false; }

void screenSaverInit() {}
void screenSaverDeinit() {}
void screenSaverHeartBeat() {}
