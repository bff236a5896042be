// Tags of a damaged audio file: opening, every field, the audio properties and the cover
// picture. A save that fails leaves the file byte for byte as it was; one that succeeds
// leaves a file that opens again.
#include <taglib/tdebuglistener.h>

#include <string>

#include "tags/QVTag.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/MediaKind.h"

namespace {

// The library reports every oddity of a damaged file on standard error.
class Quiet : public TagLib::DebugListener {
 public:
  void printMessage(TagLib::String const&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static Quiet quiet;
  TagLib::setDebugListener(&quiet);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const path =
      fuzz::writeInput(std::string("Artist - Title.") + fuzz::mediaExtension(data, size), data, size);
  QVTag tag;
  FUZZ_CHECK(tag.open(QVString::fromUtf8(path)), "an existing file must open");
  for (int field = 0; field < 12; ++field) {
    QVString text;
    tag.getField(field, &text);
  }
  int rate, channels, bits, kbps, lengthMs, fileBytes;
  if (tag.getAudioProperties(rate, channels, bits, kbps, lengthMs, fileBytes)) {
    FUZZ_CHECK(fileBytes == int(size), std::to_string(fileBytes));
  }
  char* picture = nullptr;
  int pictureBytes = 0;
  if (tag.getPictureData(&picture, &pictureBytes)) {
    FUZZ_CHECK(picture != nullptr && pictureBytes >= 0);
    delete[] picture;
  }

  tag.setField(2, QVString("Fuzzed title"));
  tag.setField(7, QVString("Fuzzed comment"));
  std::string const before = fuzz::readFile(path);
  if (!tag.save()) {
    FUZZ_CHECK(fuzz::readFile(path) == before, "a failed save changed the file");
    return 0;
  }
  tag.close();
  // A failed save has already read the file again itself; a successful one is read here.
  QVTag again;
  FUZZ_CHECK(again.open(QVString::fromUtf8(path)));
  QVString text;
  again.getField(2, &text);
  return 0;
}
