// Locating and reading the iTunes library file. Importing is in QViTunes_Import.cpp.
#include "common/itunes/QViTunes.h"

#include <libxml/parser.h>
#include <strings.h>

#include <string>

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "common/QVUtilities.h"
#include "common/XMLHelpers.h"
#include "database/QVDatabase.h"
#include "database/TQVDatabaseTrack.h"

namespace {

// Indented property lists have whitespace text nodes between their elements; the sibling walks
// below use this test to step over them.
bool isElement(xmlNode* node) { return node != nullptr && node->type == XML_ELEMENT_NODE; }

// The element's own text. Entity references are left out rather than expanded: an entity the
// file declares for itself could otherwise multiply into any amount of text.
std::string plainText(xmlNode* node) {
  std::string text;
  // Text can be split over several nodes, for instance around a CDATA section, so the pieces are
  // joined in order. Child elements are not entered, and a null node gives an empty string.
  for (xmlNode* c = node ? node->children : nullptr; c != nullptr; c = c->next) {
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content != nullptr) {
      text += reinterpret_cast<char const*>(c->content);
    }
  }
  return text;
}

int plainInt(xmlNode* node) { return decodeIntStr(plainText(node).c_str()); }

// The value of a key: the next element that is not itself a key. Null at the end of the dict.
xmlNode* valueAfter(xmlNode* key) {
  for (xmlNode* n = key->next; n != nullptr; n = n->next) {
    if (isElement(n) && XMLGetNodeType(n) != plistKey) return n;
  }
  return nullptr;
}

// Calls visit(key text, value) for every key of a dict's children.
template <typename Visit>
void forEachEntry(xmlNode* first, Visit visit) {
  for (xmlNode* n = first; n != nullptr; n = n->next) {
    if (!isElement(n) || XMLGetNodeType(n) != plistKey) continue;
    xmlNode* value = valueAfter(n);
    // With no value left, only keys or non-elements can follow, so the walk ends here.
    if (value == nullptr) return;
    visit(plainText(n), value);
    // Resuming at the value skips whatever lay before it: for key A, key B, string x, A is visited
    // with x and B is not visited at all.
    n = value;
  }
}

// Case does not count: "track id" in the file is read as "Track ID".
bool keyIs(std::string const& key, char const* name) { return strcasecmp(key.c_str(), name) == 0; }

QVString fromFileText(std::string const& text) { return QVString::fromUtf8(text); }

}  // namespace

QViTunes* QViTunes::getInstance() {
  // The first call locates and parses the library before it returns. C++ runs this initialisation
  // once even if threads meet here, and since only a pointer is static, no destructor runs at
  // exit.
  static QViTunes* const instance = new QViTunes(GetUserHomeDir(), QVDatabase::getInstance());
  return instance;
}

QViTunes::QViTunes(QVString const& homeDir, QVDatabase* database) : homeDir_(homeDir), database_(database) {
  // getXMLFilename reads homeDir_, which the initialiser list has already set. path_ keeps its
  // name even when loading fails, so iTunesIsOK, not path_, tells whether the library can be used.
  path_ = getXMLFilename();
  if (!path_.isEmpty()) {
    // The name may be the unchecked last resort of getXMLFilename. A file that is not there leaves
    // iTunesIsOK false without a parse being tried.
    iTunesIsOK = FileExists(path_);
    if (iTunesIsOK && !parseXML()) {
      QVLOG("error: iTunes XML parsing");
      iTunesIsOK = false;
    }
  }
  QVLOG("iTunesIsOK = %d (xml='%s')", iTunesIsOK ? 1 : 0, path_.toStdString().c_str());
}

QVString QViTunes::getXMLFilename() const {
  QVString fromApple;
  if (getiTunesLibraryXmlPath_Apple(&fromApple) && FileExists(fromApple)) return fromApple;
  // Without a home folder the names below would be taken relative to the working folder.
  if (homeDir_.isEmpty()) return QVString();
  static char const* const kCandidates[] = {
      "Music/iTunes/iTunes Music Library.xml",
      "Music/iTunes/iTunes Library.xml",
      "Documents/iTunes/iTunes Music Library.xml",
  };
  for (char const* candidate : kCandidates) {
    // Plain joining, which is why homeDir_ must end in '/': "/Users/me/" gives
    // "/Users/me/Music/...", while "/Users/me" would give "/Users/meMusic/...".
    QVString path = homeDir_ + QVString(candidate);
    if (FileExists(path)) return path;
  }
  // Nothing was found, but a name is still returned, so that getPath and the log can show one.
  return homeDir_ + QVString("Documents/iTunes/iTunes Library.xml");
}

// Fills tracks_ and playlists_ in one pass over the root dict. Neither is cleared first: a second
// call would append the playlists again and overwrite tracks of equal id. Once the document is
// read, each way out has to free it.
bool QViTunes::parseXML() {
  std::string path = path_.toStdString();
  // The file names Apple's DTD by URL: it must be neither fetched nor read.
  xmlDoc* doc = readXmlDocument(path.c_str());
  if (doc == nullptr) {
    QVLOG("parseITunesXML - XML not parsed successfully");
    return false;
  }
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr) {
    QVLOG("parseITunesXML - XML is empty");
    xmlFreeDoc(doc);
    return false;
  }
  if (XMLGetNodeType(root) != plistRoot) {
    QVLOG("parseITunesXML - XML root node not OK");
    xmlFreeDoc(doc);
    return false;
  }
  xmlNode* dict = nullptr;
  for (xmlNode* n = root->children; n != nullptr && dict == nullptr; n = n->next) {
    if (isElement(n) && XMLGetNodeType(n) == plistDict) dict = n;
  }
  if (dict == nullptr || dict->children == nullptr) {
    QVLOG("parseITunesXML - XML root dict not found");
    xmlFreeDoc(doc);
    return false;
  }
  // The two sections may come in either order, because playlists store bare Track IDs that are
  // looked up only at import.
  forEachEntry(dict->children, [this](std::string const& key, xmlNode* value) {
    int kind = XMLGetNodeType(value);
    if (kind == plistDict && keyIs(key, "Tracks")) {
      // The keys of this dict are passed over; a track's number is taken from the "Track ID" entry
      // inside its own dict.
      for (xmlNode* t = value->children; t != nullptr; t = t->next) {
        if (isElement(t) && XMLGetNodeType(t) == plistDict) XMLProcessTrackNode(t->children);
      }
    } else if (kind == plistArray && keyIs(key, "Playlists")) {
      for (xmlNode* p = value->children; p != nullptr; p = p->next) {
        if (isElement(p) && XMLGetNodeType(p) == plistDict) XMLProcessPlaylistNode(p->children);
      }
    }
  });
  xmlFreeDoc(doc);
  return true;
}

void QViTunes::XMLProcessTrackNode(xmlNode* node) {
  iTunesTrack track;
  bool hasId = false;
  int trackId = 0;
  forEachEntry(node, [&](std::string const& key, xmlNode* value) {
    int kind = XMLGetNodeType(value);
    // Dates, booleans and nested containers are of no use here and are dropped before their text
    // is read.
    if (kind != plistInteger && kind != plistString) return;
    std::string text = plainText(value);
    int number = decodeIntStr(text.c_str());
    static constexpr struct {
      char const* key;
      TagFieldTypes field;
    } kTexts[] = {
        {"Name", TagFieldTypes::titl},    {"Artist", TagFieldTypes::arti},       {"Album", TagFieldTypes::albm},
        {"Genre", TagFieldTypes::genr},   {"Comments", TagFieldTypes::comm},     {"Track Number", TagFieldTypes::trck},
        {"Year", TagFieldTypes::year},    {"MusicalKey", TagFieldTypes::pkey},
    };
    // These fields are kept as text even when the file holds a number: an integer Year of 1999 is
    // stored as "1999".
    for (auto const& entry : kTexts) {
      if (keyIs(key, entry.key)) {
        track.tag(entry.field) = fromFileText(text);
        // Leaves only this visit; forEachEntry goes on with the next key.
        return;
      }
    }
    if (keyIs(key, "Track ID")) {
      trackId = number;
      hasId = true;
    } else if (keyIs(key, "BPM")) {
      track.tempo = number;
      track.tag(TagFieldTypes::bpmt) = fromFileText(text);
    } else if (keyIs(key, "Total Time")) {
      track.durationMs = number;
      track.tag(TagFieldTypes::time) = tracktext::lengthText(number);
    } else if (keyIs(key, "Location")) {
      convertURLToLocalFile(fromFileText(text), track.tag(TagFieldTypes::fnam));
    } else if (keyIs(key, "Size")) {
      track.sizeBytes = number;
    } else if (keyIs(key, "Rating")) {
      // Integer division drops half stars: 100 gives 5, 80 gives 4 and 50 gives 2.
      track.rating = number / 20;
    }
  });
  // A track without a local file (no Location, a stream's web address, a location that does
  // not decode) has no path the database could find it by: every such track would merge
  // into one record.
  QVString const& path = track.tag(TagFieldTypes::fnam);
  // Tested after the walk, since the entries can come in any order. Playlists may still hold the
  // id of a track dropped here, and importIntoList passes over it.
  if (!hasId || path.isEmpty() || !(path.left(1) == QVString("/"))) return;
  // path refers into track, so it must not be used after this move. If an id occurs twice, the
  // later track replaces the earlier one.
  tracks_[trackId] = std::move(track);
}

void QViTunes::XMLProcessPlaylistNode(xmlNode* node) {
  iTunesPlaylist playlist;
  int folder = 0;
  int number = 0;
  QVString text;
  forEachEntry(node, [&](std::string const& key, xmlNode* value) {
    // The value is decoded by its kind first, so that the key tests below need only pick number or
    // text.
    switch (XMLGetNodeType(value)) {
      case plistBool:
        number = XMLGetNodeContentBool(value) ? 1 : 0;
        break;
      case plistInteger:
        number = plainInt(value);
        break;
      case plistString:
        text = fromFileText(plainText(value));
        break;
      default:
        break;
    }
    if (keyIs(key, "Name")) {
      playlist.name = text;
    } else if (keyIs(key, "Playlist ID")) {
      playlist.playlistId = number;
    } else if (keyIs(key, "Playlist Persistent ID")) {
      playlist.persistentId = text;
    } else if (keyIs(key, "Visible")) {
      playlist.visible = number;
    } else if (keyIs(key, "Master")) {
      // The presence of the key is enough to hide the playlist; its value is not looked at.
      playlist.visible = 0;
    } else if (keyIs(key, "Folder")) {
      folder = number;
    } else if (keyIs(key, "Distinguished Kind")) {
      playlist.distinguished = 1;
      playlist.smart = 1;
    } else if (keyIs(key, "Smart Info") || keyIs(key, "Smart Criteria")) {
      playlist.smart = 1;
    } else if (keyIs(key, "Playlist Items")) {
      AddPlaylistItems(value, &playlist.itemIds);
    }
  });
  // Decided only when all entries have been seen. What is dropped here takes no position, so the n
  // of importIntoList and getListDetails counts kept playlists alone.
  if (folder != 0 || playlist.visible == 0 || playlist.name.isEmpty()) return;
  // A smart list "Recent" becomes "Recent (smart list)". Distinguished lists have smart set too,
  // but keep their plain name.
  if (playlist.smart && !playlist.distinguished) playlist.name += QVString(" (smart list)");
  playlists_.push_back(std::move(playlist));
}

void QViTunes::AddPlaylistItems(xmlNode* node, std::vector<int>* out) {
  if (node == nullptr || out == nullptr || XMLGetNodeType(node) != plistArray) return;
  for (xmlNode* item = node->children; item != nullptr; item = item->next) {
    if (!isElement(item) || XMLGetNodeType(item) != plistDict) continue;
    for (xmlNode* n = item->children; n != nullptr; n = n->next) {
      // The key in front is not checked: each integer in an item's dict is taken as a Track ID.
      // File order and repeats are preserved.
      if (isElement(n) && XMLGetNodeType(n) == plistInteger) out->push_back(plainInt(n));
    }
  }
}
