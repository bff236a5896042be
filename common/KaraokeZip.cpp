#include "common/KaraokeZip.h"

#include <dirent.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "common/AtomicFile.h"
#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "platform/system/PlatformClock.h"

namespace {

constexpr int kCopyBufferBytes = 8192;
constexpr int kFinalPathBytes = 1024;
constexpr int kMessageMaxBytes = 4000;

// Non-ASCII names are handled as ASCII: the archive does not say which encoding it used.
void replaceHighBytes(char* name) {
  for (int i = 0; i < kZipExtractNameBytes && name[i] != '\0'; ++i)
    if (static_cast<unsigned char>(name[i]) >= 0x80) name[i] = '_';
}

bool endsWithNoCase(char const* name, char const* ending) { return FileHasExtension(name, ending); }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Reads the current entry's information and name (cut to the buffer, always terminated).
int readCurrentEntry(unzFile uf, unz_file_info64& info, char* name, int nameBytes) {
  int err = unzGetCurrentFileInfo64(uf, &info, name, static_cast<uLong>(nameBytes - 1), nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) return err;
  name[std::min<uLong>(info.size_filename, static_cast<uLong>(nameBytes - 1))] = '\0';
  replaceHighBytes(name);
  return UNZ_OK;
}

// The reason an entry may not be written anywhere, or null. Flattening alone would already
// keep it in the folder, but an archive naming such paths is not a karaoke track.
char const* refusalOf(char const* name, char const* writeName, unz_file_info64 const& info) {
  if (isSeparator(name[0])) return "absolute path";
  for (char const* part = name; *part != '\0';) {
    size_t n = std::strcspn(part, "/\\");
    if (n == 2 && part[0] == '.' && part[1] == '.') return "parent folder in the name";
    part += n;
    if (*part != '\0') ++part;
  }
  if (std::strcmp(writeName, ".") == 0) return "no file name";
  constexpr unsigned kUnixHost = 3;
  unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
  if ((info.version >> 8) == kUnixHost && (mode & S_IFMT) == S_IFLNK) return "symbolic link";
  return nullptr;
}

// Joins folder and name into `out` (kFinalPathBytes); false when the result does not fit.
bool getFinalPath(char const* writeName, char const* folder, char* out) {
  std::string path;
  if (folder != nullptr && folder[0] != '\0') {
    path = folder;
    if (!isSeparator(path.back())) path += '/';
  }
  path += writeName;
  if (path.size() >= static_cast<size_t>(kFinalPathBytes)) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

// The zip stores local wall-clock time without a zone, so it is read back as local time.
void change_file_date(char const* path, tm_unz const& date) {
  std::tm t{};
  t.tm_sec = static_cast<int>(date.tm_sec);
  t.tm_min = static_cast<int>(date.tm_min);
  t.tm_hour = static_cast<int>(date.tm_hour);
  t.tm_mday = static_cast<int>(date.tm_mday);
  t.tm_mon = static_cast<int>(date.tm_mon);
  t.tm_year = static_cast<int>(date.tm_year > 1900 ? date.tm_year - 1900 : date.tm_year);
  t.tm_isdst = -1;
  std::time_t when = std::mktime(&t);
  if (when == static_cast<std::time_t>(-1)) return;
  timeval times[2] = {{when, 0}, {when, 0}};
  utimes(path, times);
}

struct ExtractState {
  char const* folder;
  bool overwrite;
  char* cdgName;
  std::vector<std::string>* written;
  int64_t maxBytes;
  int64_t extractedBytes = 0;
};

void noteWritten(ExtractState& s, char const* writeName) {
  if (s.written == nullptr) return;
  if (std::find(s.written->begin(), s.written->end(), writeName) == s.written->end()) s.written->emplace_back(writeName);
}

// Returns 0 to go on with the next entry, an error to end the walk.
int do_extract_currentfile(unzFile uf, ExtractState& s) {
  char name[kZipExtractNameBytes];
  unz_file_info64 info{};
  int err = readCurrentEntry(uf, info, name, sizeof name);
  if (err != UNZ_OK) {
    printdebugstring2("error %d with zipfile in unzGetCurrentFileInfo\n", err);
    return err;
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferBytes]);
  if (!buffer) {
    printdebugstring2("Error allocating memory\n");
    return UNZ_INTERNALERROR;
  }
  char const* writeName = name;
  for (char const* p = name; *p != '\0'; ++p)
    if (isSeparator(*p)) writeName = p + 1;
  if (writeName[0] == '\0') return UNZ_OK;  // a folder entry
  if (char const* reason = refusalOf(name, writeName, info)) {
    printdebugstring2("refused zip entry '%s' (%s)\n", name, reason);
    return UNZ_OK;
  }
  char path[kFinalPathBytes];
  if (!getFinalPath(writeName, s.folder, path)) {
    printdebugstring2("error opening %s\n", writeName);
    return UNZ_OK;
  }
  if (!s.overwrite && access(path, F_OK) == 0) return UNZ_OK;

  err = unzOpenCurrentFilePassword(uf, nullptr);
  if (err != UNZ_OK) {
    printdebugstring2("error %d with zipfile in unzOpenCurrentFilePassword\n", err);
    unzCloseCurrentFile(uf);
    return err;
  }
  // Written beside the target and renamed over it once complete and intact: a failed entry
  // leaves no half file, and replacing never writes through a link or into another name for
  // the same file.
  QVAtomicFileWriter out;
  if (!out.open(path)) {
    printdebugstring2("error opening %s\n", writeName);
    unzCloseCurrentFile(uf);
    return UNZ_OK;
  }
  for (;;) {
    int n = unzReadCurrentFile(uf, buffer.get(), kCopyBufferBytes);
    if (n < 0) {
      printdebugstring2("error %d with zipfile in unzReadCurrentFile\n", n);
      err = n;
      break;
    }
    if (n == 0) break;
    s.extractedBytes += n;
    if (s.extractedBytes > s.maxBytes) {
      printdebugstring2("error: archive expands beyond %lld bytes, %s not extracted\n",
                        static_cast<long long>(s.maxBytes), writeName);
      err = UNZ_ERRNO;
      break;
    }
    if (!out.write(std::string_view(buffer.get(), static_cast<size_t>(n)))) {
      printdebugstring2("error in writing extracted file\n");
      err = UNZ_ERRNO;
      break;
    }
  }
  if (err != UNZ_OK) {
    unzCloseCurrentFile(uf);
    return err;
  }
  // Closing the entry checks its CRC: damaged data never takes the target's name.
  err = unzCloseCurrentFile(uf);
  if (err != UNZ_OK) {
    printdebugstring2("error %d with zipfile in unzCloseCurrentFile\n", err);
    return err;
  }
  change_file_date(out.temporaryPath().c_str(), info.tmu_date);
  if (!out.commit()) {
    // Something that is not a plain file (a folder) stands where the entry should go.
    printdebugstring2("error opening %s\n", writeName);
    return UNZ_OK;
  }
  noteWritten(s, writeName);
  if (s.cdgName != nullptr && endsWithNoCase(writeName, "cdg")) {
    std::memcpy(s.cdgName, writeName, std::strlen(writeName) + 1);
  }
  return UNZ_OK;
}

constexpr char kExtractionPrefix[] = ".karaoke-";
constexpr size_t kExtractionNameBytes = sizeof kExtractionPrefix - 1 + 6;  // and mkdtemp's XXXXXX

// Empties and removes one extraction folder; it holds only files of ours, flat.
void removeExtractionFolder(int parentFd, char const* name) {
  int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
  if (unlinkat(parentFd, name, AT_REMOVEDIR) == 0) printdebugstring2("removed %s, left by an earlier run\n", name);
}

// Extraction folders a killed earlier run left in `parent`: those older than this process.
// Each parent folder is looked at once a run.
void sweepOldExtractions(std::string const& parent) {
  static std::mutex lock;
  static std::set<std::string> swept;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!swept.insert(parent).second) return;
  }
  DIR* dir = opendir(parent.c_str());
  if (dir == nullptr) return;
  int64_t const processStart = platform::processStartUnixSeconds();
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, kExtractionPrefix, sizeof kExtractionPrefix - 1) != 0 ||
        std::strlen(entry->d_name) != kExtractionNameBytes) {
      continue;
    }
    struct stat info;
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) continue;
    if (int64_t(info.st_mtime) < processStart) removeExtractionFolder(dirfd(dir), entry->d_name);
  }
  closedir(dir);
}

void do_extract_mp3_wav_cdg(unzFile uf, ExtractState& s) {
  unz_global_info64 global{};
  int err = unzGetGlobalInfo64(uf, &global);
  if (err != UNZ_OK) {
    printdebugstring2("error %d with zipfile in unzGetGlobalInfo \n", err);
    global.number_entry = 0;
  }
  err = unzGoToFirstFile(uf);
  if (err != UNZ_OK) {
    printdebugstring2("error %d with zipfile in unzGoToFirstFile \n", err);
    return;
  }
  for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
    char name[kZipExtractNameBytes];
    unz_file_info64 info{};
    err = readCurrentEntry(uf, info, name, sizeof name);
    if (err != UNZ_OK) {
      printdebugstring2("error %d with zipfile in unzGetCurrentFileInfo\n", err);
      return;
    }
    if (isMp3WavCdg(name) && do_extract_currentfile(uf, s) != UNZ_OK) return;
    if (i + 1 < global.number_entry) {
      err = unzGoToNextFile(uf);
      if (err != UNZ_OK) {
        printdebugstring2("error %d with zipfile in unzGoToNextFile\n", err);
        return;
      }
    }
  }
}

// Archives are read only from regular files: opening a FIFO would wait for a writer, a
// device such as /dev/zero would be read without end.
unzFile openZip(char const* zipPath) {
  return zipPath != nullptr && IsRegularFile(zipPath) ? unzOpen64(zipPath) : nullptr;
}

}  // namespace

void printdebugstring2(char const* format, ...) {
  char message[kMessageMaxBytes + 1];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (n < 0) return;
  size_t length = std::min(static_cast<size_t>(n), sizeof message - 1);
  char line[sizeof message + 16];
  int used = std::snprintf(line, sizeof line, "-- jvr: %.*s", static_cast<int>(length), message);
  size_t lineBytes = std::min(static_cast<size_t>(used), sizeof line - 2);
  if (lineBytes == 0 || line[lineBytes - 1] != '\n') line[lineBytes++] = '\n';
  std::fwrite(line, 1, lineBytes, stdout);
  std::fflush(stdout);
  // The log adds its own prefix and line end.
  while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == ' ')) --length;
  QVLOG("%.*s", static_cast<int>(length), message);
}

bool isMp3WavCdg(char const* name) {
  if (name == nullptr || std::strlen(name) < 3) return false;
  return endsWithNoCase(name, "mp3") || endsWithNoCase(name, "wav") || endsWithNoCase(name, "cdg");
}

bool doesZipContainsCdg(char const* zipPath) {
  unzFile uf = openZip(zipPath);
  if (uf == nullptr) return false;
  bool found = false;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(uf, &global) == UNZ_OK && global.number_entry > 0 && unzGoToFirstFile(uf) == UNZ_OK) {
    for (ZPOS64_T i = 0; i < global.number_entry && !found; ++i) {
      char name[kZipTestNameBytes];
      unz_file_info64 info{};
      if (readCurrentEntry(uf, info, name, sizeof name) != UNZ_OK) break;
      found = endsWithNoCase(name, "cdg");
      if (!found && i + 1 < global.number_entry && unzGoToNextFile(uf) != UNZ_OK) break;
    }
  }
  unzClose(uf);
  return found;
}

bool extractZipCdgFile(char const* zipPath, char const* folder, unsigned overwrite, char* cdgName,
                       std::vector<std::string>* written, int64_t maxBytes) {
  if (cdgName != nullptr) cdgName[0] = '\0';
  unzFile uf = openZip(zipPath);
  if (uf == nullptr) {
    printdebugstring2("error(zip): can not open file '%s'\n", zipPath != nullptr ? zipPath : "");
    return false;
  }
  ExtractState state{folder, overwrite != 0, cdgName, written, maxBytes};
  do_extract_mp3_wav_cdg(uf, state);
  unzClose(uf);
  return true;
}

bool extractKaraokeArchive(QVString const& zipPath, QVString const& parentFolder, QVKaraokeExtraction& out) {
  out = QVKaraokeExtraction();
  QVString parent = parentFolder;
  parent.appendSeparatorIfNeeded();
  sweepOldExtractions(parent.toStdString());
  std::string folder = parent.toStdString() + kExtractionPrefix + "XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    printdebugstring2("couldn't create directory %s\n", folder.c_str());
    return false;
  }
  folder += '/';
  char cdgName[kZipExtractNameBytes];
  std::vector<std::string> written;
  if (!extractZipCdgFile(zipPath.toStdString().c_str(), folder.c_str(), 1, cdgName, &written)) {
    rmdir(folder.c_str());
    return false;
  }
  out.folder = QVString::fromUtf8(folder);
  for (std::string const& name : written) out.files.push_back(QVString::fromUtf8(folder + name));
  if (cdgName[0] != '\0') out.cdgPath = QVString::fromUtf8(folder + cdgName);
  return true;
}

void removeKaraokeExtraction(QVKaraokeExtraction& x) {
  for (QVString const& file : x.files) FileDelete(file);
  if (!x.folder.isEmpty()) rmdir(x.folder.toStdString().c_str());
  x = QVKaraokeExtraction();
}
