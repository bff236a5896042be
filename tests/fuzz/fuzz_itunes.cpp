// The iTunes library property list: parsing it, and importing the whole library and every
// playlist into lists. The file is only ever read, and every row an import appends names a
// record the database holds.
#include <filesystem>
#include <memory>
#include <string>

#include "common/itunes/QViTunes.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Enough playlists to reach every kind; a big library's thousand playlists add nothing.
constexpr int kMaxImports = 8;

struct ListDeleter {
  void operator()(QVList* list) const {
    QVList::removeList(list);
    delete list;
  }
};

// One database for the whole run: it keeps a worker thread, and merging into records that
// earlier inputs made is what an import does anyway.
QVDatabase& database() {
  static QVDatabase* db = new QVDatabase();
  return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const home = fuzz::scratchFolder() + "home/";
  std::filesystem::create_directories(home + "Music/iTunes");
  std::string const file = fuzz::writeInput("home/Music/iTunes/iTunes Music Library.xml", data, size);
  std::string const before = fuzz::readFile(file);

  QViTunes itunes(QVString::fromUtf8(home), &database());
  FUZZ_CHECK(itunes.getPath() == QVString::fromUtf8(file));
  int const playlists = int(itunes.getPlaylists().size());
  for (int n = -1; itunes.isOK() && n < std::min(playlists, kMaxImports); ++n) {
    std::unique_ptr<QVList, ListDeleter> list(QVList::create(QVString("fuzz"), false, 0, 0));
    itunes.importIntoList(list.get(), n);
    QVString name;
    int id = 0;
    itunes.getListDetails(n, &name, &id);
    TQVListTrack row;
    for (int i = 0; list->getRowData(i, &row); ++i) {
      TQVDatabaseTrack record;
      FUZZ_CHECK(database().getTrackIdData(row.id, &record), "a row names no record: " + std::to_string(row.id));
    }
  }
  FUZZ_CHECK(fuzz::readFile(file) == before, "the library file was changed");
  return 0;
}
