// Playlist files (".m3u" and ".vrl") imported into a list. The import reads the whole file
// before it touches the list, so a file that cannot be read leaves the list as it was even
// when asked to clear it first; the file itself is never changed.
#include <string>
#include <vector>

#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::vector<int> rowsOf(QVList& list) {
  std::vector<int> ids;
  TQVListTrack row;
  for (int i = 0; list.getRowData(i, &row); ++i) ids.push_back(row.id);
  return ids;
}

void importInto(std::string const& path, std::string const& bytes) {
  QVList* list = QVList::create(QVString("fuzz"), false, 0, 0);
  for (int id : {3, 1, 2}) {
    TQVListTrack row;
    row.id = id;
    list->addLine(row, -1, false, true);
  }
  std::vector<int> const before = rowsOf(*list);
  if (!list->importList(QVString::fromUtf8(path), true)) {
    FUZZ_CHECK(rowsOf(*list) == before, "a failed import changed the list");
  }
  FUZZ_CHECK(fuzz::readFile(path) == bytes, "importing changed the file");
  QVList::removeList(list);
  delete list;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Imported paths go to the library's worker, which would look at whatever files the input
  // names; without it they are dropped, and what is fuzzed is the reading of the list file.
  QVDatabase::getInstance()->stopAsyncOps();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const bytes(reinterpret_cast<char const*>(data), size);
  importInto(fuzz::writeInput("list.m3u", data, size), bytes);
  importInto(fuzz::writeInput("list.vrl", data, size), bytes);
  return 0;
}
