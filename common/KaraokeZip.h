// Karaoke archives: zip files holding an audio track (MP3 or WAV) and its CD+G graphics.
// The library asks whether an archive holds CD+G graphics; a deck's codec extracts the audio
// and graphics entries before playing them and deletes them again when the track closes.
//
// An archive is outside input. Entries land flat in the target folder under the last
// component of their name; entries naming a parent folder ("..") or an absolute path, and
// symbolic links, are refused with a logged error, so nothing is written outside the folder.
// The codec extracts with extractKaraokeArchive into a private folder of its own, so that an
// entry can never replace a user's file and two decks never share extracted files, and later
// deletes exactly what was written with removeKaraokeExtraction.
//
// Every call opens and closes its own archive handle; any thread may call. Diagnostics go to
// standard output (and the log) as "-- jvr: " lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/QVString.h"

// Bytes of an entry name read when extracting (and of a cdgName buffer) and when testing.
inline constexpr int kZipExtractNameBytes = 256;
inline constexpr int kZipTestNameBytes = 1024;
// A karaoke track is tens of megabytes; an archive that expands beyond this is refused before
// it fills the disk.
inline constexpr int64_t kZipMaxExtractedBytes = int64_t{1} << 30;

// Prints "-- jvr: " and the formatted message (at most 4000 bytes) as one line.
void printdebugstring2(char const* format, ...) __attribute__((format(printf, 1, 2)));

// The name's last three characters are "mp3", "wav" or "cdg", case ignored; no dot needed.
bool isMp3WavCdg(char const* name);

// Some entry's name ends with "cdg"; false when the archive cannot be opened or has none.
bool doesZipContainsCdg(char const* zipPath);

// Extracts every wanted entry flat into `folder` (which must exist). With overwrite 0 an
// existing file is kept and the entry skipped. `cdgName`, when given (kZipExtractNameBytes),
// receives the file name a .cdg entry was written under ("" when none was). `written`, when
// given, receives each file name created or replaced, once. Each entry is written under a
// temporary name and renamed when complete and intact, so a failed entry leaves no part file.
// False only when the archive cannot be opened; single failed entries are printed, and the
// files written before them stay.
bool extractZipCdgFile(char const* zipPath, char const* folder, unsigned overwrite, char* cdgName,
                       std::vector<std::string>* written = nullptr, int64_t maxBytes = kZipMaxExtractedBytes);

// What one extraction wrote: the private folder (with a trailing '/'), the path of the CD+G
// file ("" when the archive gave none) and the path of every file written in it.
struct QVKaraokeExtraction {
  QVString folder;
  QVString cdgPath;
  std::vector<QVString> files;
};

// Extracts into a new hidden folder ".karaoke-XXXXXX" inside `parentFolder` (the samples
// folder). False, with nothing left behind, when the folder cannot be made or the archive
// cannot be opened. The first extraction of a run into a parent folder removes the extraction
// folders an earlier run left there when it was killed (those older than this process).
bool extractKaraokeArchive(QVString const& zipPath, QVString const& parentFolder, QVKaraokeExtraction& out);

// Deletes the files the extraction wrote, then its folder when that is empty; clears `x`.
void removeKaraokeExtraction(QVKaraokeExtraction& x);
