// The external effect list. Whatever a file gives, the table stays within its size, and what
// was read is written and read back entry for entry.
#include <string>
#include <vector>

#include "dsp/effects/ExternalEffectList.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Holds its own copies of a table row's fields, so what the first load read can still be compared
// after the shared table is emptied and filled again.
struct Entry {
  int type, subType, componentId;
  QVString filename, name;
  bool operator==(Entry const& o) const {
    return type == o.type && subType == o.subType && componentId == o.componentId && filename == o.filename &&
           name == o.name;
  }
};

std::vector<Entry> table() {
  // Checked before the count bounds the loop below, so a count past the array fails here instead
  // of reading beyond it.
  FUZZ_CHECK(externalEffectList().count >= 0 && externalEffectList().count <= kMaxExternalEffects);
  std::vector<Entry> entries;
  for (int i = 0; i < externalEffectList().count; ++i) {
    TExternalEffect const& e = externalEffectList().entries[i];
    entries.push_back({e.type, e.subType, e.componentId, e.filename, e.name});
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  QVString const input = QVString::fromUtf8(fuzz::writeInput("fx_scanned.xml", data, size));
  // The table outlives a run: without this, rows from an earlier input could pass for this one's.
  externalEffectList().count = 0;
  LoadPluginsList(input);
  std::vector<Entry> const read = table();
  // A refused file and one without effects both end here, with nothing to write back.
  if (read.empty()) return 0;

  QVString const saved = QVString::fromUtf8(fuzz::scratchFolder() + "saved.xml");
  FUZZ_CHECK(SavePluginsList(saved));
  externalEffectList().count = 0;
  FUZZ_CHECK(LoadPluginsList(saved), fuzz::readFile(saved.toStdString()));
  // Order and number of rows count too, not just their contents.
  FUZZ_CHECK(table() == read, fuzz::readFile(saved.toStdString()));
  return 0;
}
