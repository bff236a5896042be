// QViTunes: the user's iTunes library, read from the property list iTunes exports beside its
// own library, and imported track by track into the track database and a list.
//
// The library file is located and parsed once, at the first use of the process-wide instance,
// into the compact track map and playlist sequence below; the document itself is freed at once.
// Later changes to the iTunes library are not seen until the program starts again. The file is
// only ever read: nothing here writes to the user's iTunes folder.
//
// The property list is outside input: it is parsed without network access, without loading
// its DTD and without expanding entities, and values are taken only from plain text.
//
// Threads: the main thread (import dialog, browser). The database and the target list are
// written through their own locked operations.
//
// Ownership: the process-wide instance is never destroyed. Other instances (tests) read a
// given home folder and write into a given database, which they do not own.
#pragma once

#include <libxml/tree.h>

#include <map>
#include <vector>

#include "common/QVString.h"
#include "database/TagFieldTypes.h"

class QVDatabase;
class QVList;

class QViTunes {
 public:
  struct iTunesTrack {
    QVString tags[kTagFieldCount];  // numb stays empty
    int rating = 0;                 // stars: the iTunes rating / 20
    int sizeBytes = 0;
    int durationMs = 0;
    int tempo = 0;
    QVString& tag(TagFieldTypes field) { return tags[static_cast<int>(field)]; }
    QVString const& tag(TagFieldTypes field) const { return tags[static_cast<int>(field)]; }
  };

  struct iTunesPlaylist {
    QVString name;
    QVString persistentId;
    int playlistId = -1;
    int visible = 1;
    int distinguished = 0;
    int smart = 0;
    int reserved = 0;
    std::vector<int> itemIds;  // Track IDs in playlist order
  };

  static QViTunes* getInstance();

  // Locates and parses the library under homeDir (with its trailing '/'); imports go into
  // `database`.
  QViTunes(QVString const& homeDir, QVDatabase* database);
  QViTunes(QViTunes const&) = delete;
  QViTunes& operator=(QViTunes const&) = delete;

  // The library file: the place iTunes itself names, else the first of the usual files under
  // the home folder that exists, else the last of them. "" without a home folder.
  QVString getXMLFilename() const;
  bool parseXML();
  void XMLProcessTrackNode(xmlNode* node);
  void XMLProcessPlaylistNode(xmlNode* node);
  static void AddPlaylistItems(xmlNode* node, std::vector<int>* out);

  // Merges the track into its database record (or makes one) and appends a row to the list
  // when one is given. Returns the record's id, -1 when it was not stored.
  int addTrackToList(QVList* list, iTunesTrack const* track);
  // n = -1: the whole library in Track ID order; else the n-th kept playlist.
  bool importIntoList(QVList* list, int n);
  // Sets "-" and -1 first; either pointer may be null.
  bool getListDetails(int n, QVString* name, int* playlistId) const;

  bool isOK() const { return iTunesIsOK; }
  QVString const& getPath() const { return path_; }
  std::vector<iTunesPlaylist> const& getPlaylists() const { return playlists_; }
  std::map<int, iTunesTrack> const& getTracks() const { return tracks_; }

 private:
  bool iTunesIsOK = false;
  QVString path_;
  std::vector<iTunesPlaylist> playlists_;
  std::map<int, iTunesTrack> tracks_;
  QVString homeDir_;
  QVDatabase* database_;
};

// The library as the browser and the application core see it: the process-wide instance.
bool iTunesIsInstalled();
int iTunesGetTotalLists();
bool iTunesGetListDetails(int n, QVString* name, int* playlistId);
bool iTunesGetList(int n, QVList* list);
