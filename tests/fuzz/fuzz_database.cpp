// The database file. Loading never changes the file; a file that did not load is kept under a
// backup name by the first save over it; one that loaded is saved, and that file loads and
// saves again to the same bytes, lists included.
#include <filesystem>
#include <string>
#include <vector>

#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

// A big file's hundreds of lists add nothing a few do not.
constexpr size_t kMaxLists = 32;

// The lists a load creates, registered as persistent so that a save writes them; they leave
// the registry with this object.
struct Lists {
  std::vector<QVList*> made;
  ~Lists() { clear(); }
  void clear() {
    for (QVList* list : made) {
      QVList::removeList(list);
      delete list;
    }
    made.clear();
  }
  static QVList* create(QVString const& name, int type, int subtype, void* self) {
    auto* lists = static_cast<Lists*>(self);
    if (lists->made.size() >= kMaxLists) return nullptr;
    lists->made.push_back(QVList::create(name, true, type, subtype));
    return lists->made.back();
  }
};

std::string takeBackup(std::string const& folder, std::string const& prefix) {
  for (auto const& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    std::string bytes = fuzz::readFile(e.path().string());
    fs::remove(e.path());
    return bytes;
  }
  fuzz::fail("no backup of the unreadable file", __FILE__, __LINE__, fuzz::listTree(folder));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const folder = fuzz::scratchFolder();
  std::string const path = fuzz::writeInput("database.xml", data, size);
  std::string const before = fuzz::readFile(path);

  Lists lists;
  QVDatabase db;
  db.stopAsyncOps();
  bool const loaded = db.load(QVString::fromUtf8(path), Lists::create, &lists);
  FUZZ_CHECK(fuzz::readFile(path) == before, "loading changed the file");
  if (!loaded) {
    FUZZ_CHECK(db.save(QVString::fromUtf8(path), false));
    FUZZ_CHECK(takeBackup(folder, "database.xml.unreadable-") == before, "the backup is not the unreadable file");
    return 0;
  }

  std::string const first = folder + "first.xml";
  std::string const second = folder + "second.xml";
  FUZZ_CHECK(db.save(QVString::fromUtf8(first), true));
  std::string const written = fuzz::readFile(first);
  lists.clear();
  Lists again;
  QVDatabase other;
  other.stopAsyncOps();
  FUZZ_CHECK(other.load(QVString::fromUtf8(first), Lists::create, &again), written);
  FUZZ_CHECK(other.save(QVString::fromUtf8(second), true));
  FUZZ_CHECK(fuzz::readFile(second) == written, written + "\n--- read and written again:\n" + fuzz::readFile(second));
  return 0;
}
