// QVTag: the tags of one audio file, read and written through TagLib. It owns the vocabulary of
// the twelve four-letter field ids ("arti", "titl", ...) by which track records, the database
// file, list files and list columns name the fields.
//
// One object is used by one thread; the database worker, the artwork thread and the main
// thread each keep their own. Writes change the tag in memory and reach the file only through
// save(), which replaces the file in one step: a save that fails leaves the file as it was.
#pragma once

#include <memory>

#include "common/QVString.h"

namespace TagLib {
class FileRef;
}
class TagFileStream;

// Field number -> field id.
extern char const* const CTagIDs[12];

class QVTag {
 public:
  QVTag();
  ~QVTag();
  QVTag(QVTag const&) = delete;
  QVTag& operator=(QVTag const&) = delete;

  // False when the file does not exist, unless the path ends with "$" (a track that is not a
  // local file), and for anything but a regular file (a FIFO, a device, a folder), which is
  // never opened. A file TagLib cannot read still opens: its fields come out empty, apart from
  // the artist and title taken from the file name.
  bool open(QVString const& path);
  void close();

  bool getField(int number, QVString* out);
  // Changes the tag in memory; the artist and title decided at open stay as they were.
  bool setField(int number, QVString const& text);
  bool save();

  static QVString composeArtistTitleString(QVString artist, QVString title);
  // `bits` is always 16; the length is whole seconds in milliseconds.
  bool getAudioProperties(int& rate, int& channels, int& bits, int& kbps, int& lengthMs, int& fileBytes);
  // The first embedded cover picture; the caller frees `*data` with delete[].
  bool getPictureData(char** data, int* size);

  // The ID3v1 genre number of a genre name, -1 when it is not a standard genre.
  static int getGenreIdFromString(QVString genre);
  // `buffer` holds 5 bytes.
  static void getTagID(int number, char* buffer);
  static char const* getTagID2(int number);
  // Exact, case-sensitive; -1 for an unknown id.
  static int getTagID(char const* id);

  static void getTagAndCopyToBuffer(TagLib::FileRef* ref, int number, QVString* out);

 private:
  void attach();
  void detach();

  bool opened = false;
  QVString path;
  QVString name;
  QVString artist;
  QVString title;
  QVString source;  // the file the tags come from: `path`, or the audio beside a .cdg
  std::unique_ptr<TagFileStream> stream;
  std::unique_ptr<TagLib::FileRef> fileRef;
};
