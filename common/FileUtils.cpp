/*
 * Puts the C library's file and folder calls behind QVString and UTF-8 paths, with failure
 * reported as false or null. Folder walks work on a snapshot: readFolderNames() collects the
 * names, findFirst() keeps them in a heap object handed out as the handle, findNext() steps
 * through it and findClose() frees it. CopyDir() first compares resolved paths, then copyFolder()
 * calls itself for each sub-folder, and each file passes through a hidden partial copy.
 */
#include "common/FileUtils.h"

#include <fcntl.h>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/QVLogging.h"

namespace {

// Longest path handed to the C library, in bytes, without the terminator.
constexpr int kPathMaxBytes = 4089;

// A zero byte is refused because the C library would stop there and act on a different, shorter
// path. 4089 bytes pass, 4090 do not.
bool toPathBytes(QVString const& path, std::string& out) {
  out = path.toStdString();
  return !out.empty() && out.size() <= static_cast<size_t>(kPathMaxBytes) && out.find('\0') == std::string::npos;
}

// stat() follows links, so a link to a folder counts as a folder. A path that cannot be examined
// does not.
bool isFolderBytes(std::string const& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct FolderListing {
  int next = 0;
  std::vector<std::string> names;
  std::string folder;  // with a trailing '/'
  QVString pattern;
};

// The names are taken once, so that a caller creating files in the folder while it walks the
// listing never sees them (or the walk never ends).
bool readFolderNames(std::string const& folder, std::vector<std::string>& names) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (dirent* e = readdir(dir)) {
    // Copying descends into the folders listed here, so these two would lead it back into the same
    // folder or its parent.
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(dir);
  return true;
}

// The name comes from the snapshot but the type is looked up now: an entry deleted since is still
// returned, as not a folder. At the end the outputs are left untouched.
bool returnEntry(FolderListing& listing, QVString* name, bool* isFolder) {
  if (listing.next >= static_cast<int>(listing.names.size())) return false;
  std::string const& entry = listing.names[listing.next++];
  if (name != nullptr) *name = QVString::fromUtf8(entry);
  if (isFolder != nullptr) *isFolder = isFolderBytes(listing.folder + entry);
  return true;
}

std::string withSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Written beside the target under a hidden name, then renamed over it: a copy cut short (a
// full disk) never leaves a file that looks whole, and a hidden name is never listed.
void copyFileWhole(std::string const& source, std::string const& target, std::error_code& ec) {
  namespace fs = std::filesystem;
  size_t const slash = target.rfind('/');
  // "/a/b.mp3" gives "/a/.b.mp3.part". Without a slash, npos + 1 wraps to 0, so "b.mp3" gives
  // ".b.mp3.part".
  std::string const part = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".part";
  fs::copy_file(source, part, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(part, target, ec);
  if (ec) {
    // A separate code, so that the removal does not overwrite the error the caller is to see.
    std::error_code ignored;
    fs::remove(part, ignored);
  }
}

// Both paths must end in '/', since entry names are appended to them directly. A failed entry
// turns the result false but does not stop the others.
bool copyFolder(std::string const& from, std::string const& to, bool recursive) {
  namespace fs = std::filesystem;
  if (!isFolderBytes(from)) return false;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(to, ec))) mkdir(to.c_str(), 0777);
  std::vector<std::string> names;
  if (!readFolderNames(from, names)) return false;
  bool allCopied = true;
  for (std::string const& name : names) {
    std::string source = from + name;
    std::string target = to + name;
    if (!isFolderBytes(source)) {
      // ec is cleared on success, so one file's failure does not carry over to the next.
      copyFileWhole(source, target, ec);
      if (ec) {
        QVLOG("CopyDir: can not copy '%s' to '%s': %s", source.c_str(), target.c_str(), ec.message().c_str());
        allCopied = false;
      }
      continue;
    }
    // Sub-folders skipped here, and the links skipped below, do not count as failures.
    if (!recursive) continue;
    // Tested without a trailing '/', which would make the system look through the link at its
    // folder.
    if (fs::is_symlink(fs::symlink_status(source, ec))) continue;
    if (!copyFolder(source + '/', target + '/', recursive)) {
      QVLOG("CopyDir: can not copy folder '%s' to '%s'", source.c_str(), target.c_str());
      allCopied = false;
    }
  }
  return allCopied;
}

// Links and ".." are resolved for the part of the path that exists; the rest may be missing.
// Trailing slashes go both before and after, so that equal folders give equal strings, while "/"
// itself stays. Empty on error.
std::string resolved(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::error_code ec;
  std::string r = std::filesystem::weakly_canonical(std::filesystem::path(path), ec).string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return ec ? std::string() : r;
}

// `inner` is `outer` itself or lies below it, comparing resolved paths (`inner` may not exist).
bool isSameOrInside(std::string const& inner, std::string const& outer) {
  std::string a = resolved(inner);
  std::string b = resolved(outer);
  if (a.empty() || b.empty()) return false;
  // The root needs its own case: in "/x" the character after the "/" prefix is 'x', not another
  // slash.
  if (b == "/" || a == b) return true;
  // The slash test stops at whole names: against "/music", "/music2" has '2' at index 6 and is
  // outside, while "/music/a" has '/' there and is inside.
  return a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/';
}

// True as soon as one entry of the folder satisfies `test`; an unreadable folder has none.
template <typename Test>
bool anyEntry(QVString const& folder, Test test) {
  void* handle = nullptr;
  QVString name;
  bool isFolder = false;
  bool found = false;
  for (bool more = findFirst(folder, "*", &handle, &name, &isFolder); more && !found;
       more = findNext(handle, &name, &isFolder))
    found = test(name, isFolder);
  // The handle is still null when findFirst() failed, and deleting null does nothing.
  findClose(handle);
  return found;
}

}  // namespace

FILE* OpenFileFromQVString(QVString const& path, QVString const& mode) {
  std::string bytes;
  if (!toPathBytes(path, bytes)) return nullptr;
  std::string modeBytes = mode.toStdString();
  if (modeBytes.empty()) return nullptr;
  return std::fopen(bytes.c_str(), modeBytes.c_str());
}

// Links are followed, so a link whose target is gone does not exist here.
bool FileExists(QVString const& path) {
  std::string bytes;
  struct stat st {};
  return toPathBytes(path, bytes) && stat(bytes.c_str(), &st) == 0;
}

bool FileExists(char const* utf8Path) {
  if (utf8Path == nullptr || utf8Path[0] == '\0') return false;
  // Without waiting for a writer, should the path be a FIFO.
  int const fd = ::open(utf8Path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Asks by stat() without opening, so a FIFO cannot make this call wait.
bool IsRegularFile(char const* utf8Path) {
  struct stat st {};
  return utf8Path != nullptr && ::stat(utf8Path, &st) == 0 && S_ISREG(st.st_mode);
}

// Removes a link itself, not what it points to. Folders are not deleted.
bool FileDelete(QVString const& path) {
  std::string bytes;
  return toPathBytes(path, bytes) && unlink(bytes.c_str()) == 0;
}

bool DirExists(QVString const& path) {
  std::string bytes;
  return toPathBytes(path, bytes) && isFolderBytes(bytes);
}

bool DirCreate(QVString const& path) {
  std::string bytes;
  return toPathBytes(path, bytes) && mkdir(bytes.c_str(), 0755) == 0;
}

bool FileHasExtension(char const* path, char const* ending) {
  if (path == nullptr || ending == nullptr) return false;
  size_t pathBytes = std::strlen(path);
  size_t endingBytes = std::strlen(ending);
  if (endingBytes > pathBytes) return false;
  // Not strncasecmp: under a Turkish locale it tells 'I' from 'i'.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  // For "song.MP3" and "mp3" the tail starts at 8 - 3 = 5. The length check above keeps this from
  // pointing before the path.
  char const* tail = path + pathBytes - endingBytes;
  for (size_t i = 0; i < endingBytes; ++i) {
    if (lower(tail[i]) != lower(ending[i])) return false;
  }
  return true;
}

bool CopyDir(QVString const& from, QVString const& to, int recursive) {
  std::string source = withSlash(from.toStdString());
  std::string target = withSlash(to.toStdString());
  // A recursive copy into its own source would meet the folder it had just made and copy it into
  // itself, ever deeper. A flat copy enters no sub-folder, so it needs no such check.
  if (recursive && isSameOrInside(target, source)) {
    QVLOG("CopyDir: '%s' lies inside '%s', not copied", target.c_str(), source.c_str());
    return false;
  }
  return copyFolder(source, target, recursive != 0);
}

bool findFirst(QVString const& folder, QVString const& pattern, void** handle, QVString* name, bool* isFolder) {
  if (handle == nullptr) return false;
  *handle = nullptr;
  auto* listing = new FolderListing;
  listing->folder = withSlash(folder.toStdString());
  listing->pattern = pattern;
  // An empty folder fails at the first returnEntry(), so the listing is freed here and the caller
  // has nothing to close.
  if (!readFolderNames(listing->folder, listing->names) || !returnEntry(*listing, name, isFolder)) {
    delete listing;
    return false;
  }
  *handle = listing;
  return true;
}

// False at the end does not free the listing; the handle stays valid until findClose().
bool findNext(void* handle, QVString* name, bool* isFolder) {
  if (handle == nullptr) return false;
  return returnEntry(*static_cast<FolderListing*>(handle), name, isFolder);
}

void findClose(void* handle) { delete static_cast<FolderListing*>(handle); }

bool findDirHasSubdirs(QVString const& folder) {
  // A link to a folder counts as a sub-folder, because the type is read through links.
  return anyEntry(folder, [](QVString const&, bool isFolder) { return isFolder; });
}

bool findDirHasFiles(QVString const& folder) {
  return anyEntry(folder, [](QVString const& name, bool isFolder) { return !isFolder && !(name == QVString(".DS_Store")); });
}
