// File and folder services for every area: opening files by QVString path, existence tests,
// creating, copying and listing folders. Paths are '/'-separated QVStrings handed to the C
// library as UTF-8 bytes, unchanged (no Unicode normalisation: Linux file names are bytes).
// No state is kept; a listing handle belongs to the one thread that started it.
#pragma once

#include <cstdio>

#include "common/QVString.h"

// The path opened with fopen and `mode` ("rb", "wb", ...); null when it cannot be opened or
// its UTF-8 form exceeds 4089 bytes. Logs nothing: callers report their own failure.
FILE* OpenFileFromQVString(QVString const& path, QVString const& mode);

// A file or a folder exists at the path.
bool FileExists(QVString const& path);
// The UTF-8 path opens for reading ("rb"). On Linux a readable folder opens too, so this is
// true for folders; callers that need a plain file exclude folders with DirExists.
bool FileExists(char const* utf8Path);
// The UTF-8 path names a regular file, links followed. Media, tags and archives are read only
// from such files: opening a FIFO waits for a writer, a device such as /dev/zero reads without
// end, and a name like "song.mp3" promises neither.
bool IsRegularFile(char const* utf8Path);
bool FileDelete(QVString const& path);
bool DirExists(QVString const& path);
// One folder, mode 0755 (less the umask); false when it exists or its parent is missing.
bool DirCreate(QVString const& path);

// `path` ends with `ending`, ASCII case ignored byte by byte; no dot is added. True for an
// empty ending, false for a null argument or an ending longer than the path.
bool FileHasExtension(char const* path, char const* ending);

// Copies the files of `from` into `to` (created with mode 0777 when missing, parents not),
// replacing files of the same name; with `recursive` set, sub-folders are copied the same
// way. Symbolic links to folders are never descended (a link loop would never end), and a
// destination inside the source is refused. Every file is attempted; false when `from` is
// not a readable folder or when any single copy failed (each failure is logged).
bool CopyDir(QVString const& from, QVString const& to, int recursive);

// Listing of every entry of a folder except "." and "..", hidden entries included, in the
// file system's order. The pattern is kept for callers' sake but not applied. findFirst
// returns false and sets no handle when `handle` is null or the folder is unreadable or empty;
// otherwise the handle must be given to findClose. `name` and `isFolder` may be null.
bool findFirst(QVString const& folder, QVString const& pattern, void** handle, QVString* name, bool* isFolder);
bool findNext(void* handle, QVString* name, bool* isFolder);
void findClose(void* handle);

bool findDirHasSubdirs(QVString const& folder);
// At least one entry that is not a folder and is not a ".DS_Store" left by another system.
bool findDirHasFiles(QVString const& folder);
