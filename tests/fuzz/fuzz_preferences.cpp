// The preferences file. A file that fails to load keeps every setting the store held; one
// that loads is written back, and what was written reads and writes again to the same bytes.
#include <cstring>
#include <string>

#include "gui/QVPreferences.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Shared by every store in the process, as the callback makes no use of its context pointer, so it
// has to be zeroed before each load whose replays are counted.
int replayed = 0;

void countReplays(void*, char const* name, QVPreferenceType type, int, float, char const* text, bool, bool fromLoad) {
  FUZZ_CHECK(name != nullptr && name[0] != '\0' && text != nullptr);
  FUZZ_CHECK(type == QVPreferenceInt || type == QVPreferenceFloat || type == QVPreferenceText);
  // Calls that do not come from a load are checked as well but not counted.
  if (fromLoad) ++replayed;
}

std::string saveAndRead(QVPreferences& store, std::string const& path) {
  FUZZ_CHECK(store.saveAll(path.c_str()), path);
  return fuzz::readFile(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const input = fuzz::writeInput("prefs.xml", data, size);
  QVPreferences store(input.c_str(), countReplays);
  // One number and one text, so that a failed load has a setting of each kind to lose.
  store.setValue("kept", 7, 0, false, false);
  store.setValue("kept text", "bleibt", 0, false, false);
  replayed = 0;
  if (!store.loadAll(nullptr)) {
    int kept = 0;
    char text[TQVSetting::kTextBytes];
    FUZZ_CHECK(store.getValue("kept", kept) && kept == 7, "a failed load lost a setting");
    FUZZ_CHECK(store.getValue("kept text", text, sizeof text) && std::string(text) == "bleibt");
    FUZZ_CHECK(replayed == 0, "a failed load replayed settings");
    return 0;
  }

  std::string const first = fuzz::scratchFolder() + "first.xml";
  std::string const second = fuzz::scratchFolder() + "second.xml";
  std::string written = saveAndRead(store, first);
  QVPreferences again(first.c_str(), countReplays);
  // Taken before the second load resets the counter. Equal counts mean that saving neither dropped
  // nor added a setting that a load replays.
  int const firstReplays = replayed;
  replayed = 0;
  FUZZ_CHECK(again.loadAll(nullptr), written);
  FUZZ_CHECK(replayed == firstReplays, written);
  // The second store was filled only from the first one's output, so equal bytes show that the
  // written form is stable.
  FUZZ_CHECK(saveAndRead(again, second) == written, written);
  return 0;
}
