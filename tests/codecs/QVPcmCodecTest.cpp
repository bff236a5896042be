// The WAV and AIFF writers and their readers, checked on the bytes of the files they write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codecs/QVDecoderAiff.h"
#include "codecs/QVDecoderWav.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Unsigned elements let the tests compare with literals such as 0xB1, which a signed char would
// hold as a negative number.
Bytes readBytes(std::string const& path) {
  std::string text = readFileText(path);
  return Bytes(text.begin(), text.end());
}

void writeBytes(std::string const& path, Bytes const& bytes) {
  writeFileText(path, std::string(bytes.begin(), bytes.end()));
}

// A range that reaches past the end gives an empty vector, not a shortened one, so a truncated
// file fails the comparison instead of being read out of bounds. In a 44-byte file, 4 bytes from
// 40 are returned, but 4 bytes from 42 give nothing.
Bytes slice(Bytes const& b, size_t from, size_t count) {
  return from + count <= b.size() ? Bytes(b.begin() + long(from), b.begin() + long(from + count)) : Bytes();
}

// The width goes into two format fields. The last two stay zero: the final one is the frame count,
// which a writer cannot know yet and which a reader's open fills in.
QVCodecBase::OpenStruct writeRequest(std::string const& path, int rate, int channels, int bits) {
  QVCodecBase::OpenStruct r;
  r.path = QVString::fromUtf8(path);
  r.forWriting = true;
  r.format = {rate, channels, bits, bits, 0, 0};
  return r;
}

// The format is left for open to fill in from the file's header, so the caller has to keep the
// struct and look at its format afterwards.
QVCodecBase::OpenStruct readRequest(std::string const& path) {
  QVCodecBase::OpenStruct r;
  r.path = QVString::fromUtf8(path);
  return r;
}

// `frames` frames of 16-bit stereo where sample i holds i (low byte first).
std::vector<char> countingFrames(int frames) {
  // A frame takes four bytes, two channels of two bytes each. Values wrap after 65536 samples, so
  // a 44100-frame recording, with 88200 samples, repeats the start of the pattern near its end.
  std::vector<char> data(size_t(frames) * 4);
  for (size_t i = 0; i < data.size() / 2; ++i) {
    data[2 * i] = char(i & 0xFF);
    data[2 * i + 1] = char((i >> 8) & 0xFF);
  }
  return data;
}

// Records `frames` frames of 44100 Hz stereo 16-bit and returns the file's bytes.
Bytes recordStereo(QVPcmCodec& codec, std::string const& path, int frames) {
  // The codec must be closed on entry, because open refuses a second file. It is closed again
  // before the bytes are read, so the result is the finished file and the same codec can record
  // the next one.
  auto request = writeRequest(path, 44100, 2, 16);
  EXPECT_TRUE(codec.open(&request));
  std::vector<char> data = countingFrames(frames);
  // With zero frames putSamples is never called, so the file shows what open and close produce on
  // their own.
  if (frames > 0) {
    EXPECT_EQ(codec.putSamples(data.data(), frames), frames);
  }
  EXPECT_FLOAT_EQ(codec.getSeconds(), float(frames) / 44100.0f);
  codec.close();
  return readBytes(path);
}

// The order of a directory listing is unspecified. The callers expect exactly one name, so order
// does not matter to them, and a leftover temporary file would show up as an extra entry.
std::vector<std::string> namesInFolder(std::filesystem::path const& folder) {
  std::vector<std::string> names;
  for (auto const& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

TEST(QVDecoderWavTest, OneSecondAndEmptyRecordingsHaveTheExpectedHeader) {
  TempDir dir;
  QVDecoderWav wav(100);
  Bytes full = recordStereo(wav, dir.file("one.wav"), 44100);
  // Numbers are stored low byte first. The data size is 44100 * 4 = 176400 = 0x2B110, which is
  // also the byte rate for one second. The RIFF size at offset 4 adds the 36 header bytes that
  // follow that field: 176436 = 0x2B134.
  Bytes const oneSecond = {'R', 'I', 'F', 'F', 0x34, 0xB1, 0x02, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                           0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1,
                           0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 'd', 'a', 't', 'a', 0x10, 0xB1, 0x02, 0x00};
  EXPECT_EQ(slice(full, 0, 44), oneSecond);
  ASSERT_EQ(full.size(), 44u + 176400u);
  // The samples follow as given: sample 0x1234 sits at 44 + 2 * 0x1234.
  EXPECT_EQ(slice(full, 44 + 2 * 0x1234, 2), (Bytes{0x34, 0x12}));

  Bytes empty = recordStereo(wav, dir.file("empty.wav"), 0);
  ASSERT_EQ(empty.size(), 44u);
  // The RIFF size leaves out the eight bytes of its own id and size field: 44 - 8 = 36.
  EXPECT_EQ(slice(empty, 4, 4), (Bytes{36, 0, 0, 0}));
  EXPECT_EQ(slice(empty, 40, 4), (Bytes{0, 0, 0, 0}));
}

TEST(QVDecoderWavTest, FormatFieldsFollowTheSampleWidth) {
  struct Case {
    int channels, bits;
    Bytes tagChannelsRateByteRateAlignBits;  // bytes 20 to 35
  };
  // Align is channels times bytes per sample, and the byte rate is 44100 times align. For 24-bit
  // mono that is 3 and 132300 = 0x204CC; for 32-bit stereo it is 8 and 352800 = 0x56220. The tag
  // is 3 for float samples and 1 for integer ones.
  Case const cases[] = {
      {2, 32, {3, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x20, 0x62, 0x05, 0, 8, 0, 32, 0}},  // float
      {1, 24, {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0xCC, 0x04, 0x02, 0, 3, 0, 24, 0}},
      {1, 8, {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 1, 0, 8, 0}},
  };
  TempDir dir;
  for (Case const& c : cases) {
    QVDecoderWav wav(100);
    // Each case reuses the same name, so each later open also has to replace the file of the case
    // before it.
    auto request = writeRequest(dir.file("f.wav"), 44100, c.channels, c.bits);
    ASSERT_TRUE(wav.open(&request));
    wav.close();
    EXPECT_EQ(slice(readBytes(dir.file("f.wav")), 20, 16), c.tagChannelsRateByteRateAlignBits) << c.bits;
  }
}

TEST(QVDecoderWavTest, OddDataIsFollowedByAPadByteTheSizesAccountFor) {
  TempDir dir;
  QVDecoderWav wav(100);
  auto request = writeRequest(dir.file("odd.wav"), 8000, 1, 8);
  ASSERT_TRUE(wav.open(&request));
  char const samples[3] = {1, 2, 3};
  EXPECT_EQ(wav.putSamples(samples, 3), 3);
  wav.close();
  Bytes b = readBytes(dir.file("odd.wav"));
  ASSERT_EQ(b.size(), 48u);
  EXPECT_EQ(slice(b, 4, 4), (Bytes{40, 0, 0, 0}));  // 36 + 3 data bytes + 1 pad byte
  // The data chunk's own size stays at the true 3 bytes. Counting the pad here would make a reader
  // play it as a fourth sample.
  EXPECT_EQ(slice(b, 40, 4), (Bytes{3, 0, 0, 0}));
  EXPECT_EQ(slice(b, 44, 4), (Bytes{1, 2, 3, 0}));
}

TEST(QVDecoderAiffTest, OneSecondAndEmptyRecordingsHaveTheExpectedHeader) {
  TempDir dir;
  QVDecoderAiff aiff(100);
  Bytes full = recordStereo(aiff, dir.file("one.aif"), 44100);
  // AIFF numbers are stored high byte first. The FORM size is 176400 + 46 = 0x2B13E, and the SSND
  // size is 176400 + 8 = 0x2B118, because it includes the offset and block size fields. The rate
  // is an 80-bit float: exponent 0x400E means 2^15, and the mantissa starting 0xAC44 scales that
  // to 44100.
  Bytes const oneSecond = {'F', 'O', 'R', 'M', 0x00, 0x02, 0xB1, 0x3E, 'A', 'I', 'F', 'F', 'C', 'O',
                           'M', 'M', 0x00, 0x00, 0x00, 0x12, 0x00, 0x02, 0x00, 0x00, 0xAC, 0x44, 0x00, 0x10,
                           0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0, 'S', 'S', 'N', 'D',
                           0x00, 0x02, 0xB1, 0x18, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(slice(full, 0, 54), oneSecond);
  ASSERT_EQ(full.size(), 54u + 176400u);
  EXPECT_EQ(slice(full, 54 + 2 * 0x1234, 2), (Bytes{0x34, 0x12}));  // written as given

  Bytes empty = recordStereo(aiff, dir.file("empty.aiff"), 0);
  ASSERT_EQ(empty.size(), 54u);
  // With no sound, 46 is the 54-byte header less the eight bytes of the FORM id and size. The
  // frame count at 22 is zero, while the SSND size at 42 still counts its two four-byte fields.
  EXPECT_EQ(slice(empty, 4, 4), (Bytes{0, 0, 0, 46}));
  EXPECT_EQ(slice(empty, 22, 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(slice(empty, 42, 4), (Bytes{0, 0, 0, 8}));
}

// A recording in progress is under its own name, and its header describes what was written
// so far after every write: cut off at any moment, the file plays up to its last write.
TEST(QVPcmCodecTest, ARecordingInProgressIsAValidFileUnderItsName) {
  struct Case {
    char const* name;
    // Five frames are 20 data bytes. The WAV sizes become 36 + 20 = 56 and 20; the AIFF ones 46 +
    // 20 = 66 for FORM, 5 frames in COMM and 20 + 8 = 28 for SSND.
    std::vector<std::pair<size_t, Bytes>> sizesAfterFiveFrames;  // offset, bytes
  } const cases[] = {
      {"take.wav", {{4, {56, 0, 0, 0}}, {40, {20, 0, 0, 0}}}},
      {"take.aif", {{4, {0, 0, 0, 66}}, {22, {0, 0, 0, 5}}, {42, {0, 0, 0, 28}}}},
  };
  for (Case const& c : cases) {
    TempDir dir;
    std::string const path = dir.file(c.name);
    writeFileText(path, "an earlier take");
    std::unique_ptr<QVPcmCodec> writer;
    if (QVString::fromUtf8(path).endsWithNoCase("wav")) {
      writer = std::make_unique<QVDecoderWav>(100);
    } else {
      writer = std::make_unique<QVDecoderAiff>(100);
    }
    auto request = writeRequest(path, 44100, 2, 16);
    ASSERT_TRUE(writer->open(&request)) << c.name;
    std::vector<char> data = countingFrames(5);
    ASSERT_EQ(writer->putSamples(data.data(), 5), 5);

    // The name is checked while the writer is still open, so the earlier take must already have
    // been replaced and no temporary file may remain beside it.
    EXPECT_EQ(namesInFolder(dir.path()), std::vector<std::string>{c.name});
    // This reads through a separate file handle, which sees only what the writer has passed on to
    // the system. Samples or sizes still held in the writer's own buffer would be missing here.
    Bytes inProgress = readBytes(path);
    for (auto const& [offset, bytes] : c.sizesAfterFiveFrames) {
      EXPECT_EQ(slice(inProgress, offset, bytes.size()), bytes) << c.name << " at " << offset;
    }
    std::unique_ptr<QVPcmCodec> reader;
    if (QVString::fromUtf8(path).endsWithNoCase("wav")) {
      reader = std::make_unique<QVDecoderWav>(1);
    } else {
      reader = std::make_unique<QVDecoderAiff>(1);
    }
    auto read = readRequest(path);
    // The reader opens the file while the writer still has it open, so the two must be able to
    // share it.
    ASSERT_TRUE(reader->open(&read)) << c.name;
    EXPECT_EQ(read.format.frames, 5) << c.name;
    reader->close();

    writer->close();
    EXPECT_EQ(namesInFolder(dir.path()), std::vector<std::string>{c.name});
    // Closing adds nothing in this case: the data length is even, so no pad byte is needed, and
    // the header was already complete.
    EXPECT_EQ(readBytes(path).size(), inProgress.size());
  }
}

// A file whose header cannot be written never takes the name: the earlier take stays.
TEST(QVPcmCodecTest, AHeaderThatCannotBeWrittenReplacesNothing) {
  TempDir dir;
  std::string const path = dir.file("take.wav");
  writeFileText(path, "an earlier take");
  QVDecoderWav wav(100);
  auto request = writeRequest(path, 44100, 2, 16);
  bool opened;
  {
    // Twenty bytes is less than the 44-byte header, so writing it fails partway. The block ends
    // the limit before the results are checked, which is why the result variable is declared
    // outside it.
    FileSizeLimit full(20);
    opened = wav.open(&request);
  }
  EXPECT_FALSE(opened);
  EXPECT_EQ(readFileText(path), "an earlier take");
  EXPECT_EQ(namesInFolder(dir.path()), std::vector<std::string>{"take.wav"});
}

TEST(QVPcmCodecTest, OpenChecksNameStateAndFormat) {
  TempDir dir;
  struct Case {
    bool aiff;
    char const* name;
    bool opens;
  };
  // Each codec takes only its own endings, in either case of letters: wav for one, aif and aiff
  // for the other. Near misses such as aifc and wave are refused.
  Case const names[] = {{false, "a.wav", true},  {false, "a.WAV", true},  {false, "a.aif", false},
                        {true, "a.AIF", true},   {true, "a.Aiff", true},  {true, "a.wav", false},
                        {true, "a.aifc", false}, {false, "a.wave", false}};
  for (Case const& c : names) {
    QVDecoderWav wav(100);
    QVDecoderAiff aiff(100);
    // The two branches have different derived types. Casting one to the base gives the conditional
    // a common type to refer to.
    QVPcmCodec& codec = c.aiff ? static_cast<QVPcmCodec&>(aiff) : wav;
    auto request = writeRequest(dir.file(c.name), 44100, 2, 16);
    EXPECT_EQ(codec.open(&request), c.opens) << c.name;
    // This also runs after a refused open, so close must accept a codec that has no file.
    codec.close();
  }

  QVDecoderWav wav(100);
  auto first = writeRequest(dir.file("first.wav"), 44100, 2, 16);
  auto second = writeRequest(dir.file("second.wav"), 44100, 2, 16);
  ASSERT_TRUE(wav.open(&first));
  // The refusal has to come before the second path is touched: the checks below expect the first
  // recording to go on and second.wav not to exist.
  EXPECT_FALSE(wav.open(&second));
  std::vector<char> data = countingFrames(4);
  EXPECT_EQ(wav.putSamples(data.data(), 4), 4);  // the first file is still the one written
  wav.close();
  EXPECT_EQ(readBytes(dir.file("first.wav")).size(), 44u + 16u);
  EXPECT_FALSE(std::filesystem::exists(dir.file("second.wav")));

  // Formats no header can describe, and a folder that does not exist.
  TDSPAudioFormat const refused[] = {{0, 2, 16, 16, 0, 0}, {44100, 0, 16, 16, 0, 0}, {44100, 2, 12, 12, 0, 0}};
  // Each row spoils one field of a usable format: a rate of zero, no channels, or a 12-bit width.
  for (TDSPAudioFormat const& f : refused) {
    auto request = writeRequest(dir.file("bad.wav"), 0, 0, 0);
    request.format = f;
    EXPECT_FALSE(wav.open(&request));
  }
  auto missingFolder = writeRequest(dir.file("none/x.wav"), 44100, 2, 16);
  EXPECT_FALSE(wav.open(&missingFolder));
  // After a failed open there is no file to write to, so putSamples reports zero frames taken.
  EXPECT_EQ(wav.putSamples(data.data(), 4), 0);
}

TEST(QVPcmCodecTest, WhatIsWrittenReadsBack) {
  TempDir dir;
  QVDecoderWav wav(100);
  QVDecoderAiff aiff(100);
  for (QVPcmCodec* codec : {static_cast<QVPcmCodec*>(&wav), static_cast<QVPcmCodec*>(&aiff)}) {
    std::string path = dir.file(codec == &wav ? "rt.wav" : "rt.aiff");
    recordStereo(*codec, path, 1000);
    auto request = readRequest(path);
    ASSERT_TRUE(codec->open(&request)) << path;
    TDSPAudioFormat const expected{44100, 2, 16, 16, 0, 1000};
    // This compares raw bytes, so it covers all the fields at once, but it depends on the struct
    // having no padding with undefined content.
    EXPECT_EQ(std::memcmp(&request.format, &expected, sizeof expected), 0);
    EXPECT_FLOAT_EQ(codec->getSeconds(), 1000.0f / 44100.0f);
    // The four bytes make one whole frame, so the zero comes from the codec being open for reading
    // and not from too little data.
    EXPECT_EQ(codec->putSamples("xxxx", 1), 0);

    std::vector<char> all = countingFrames(1000);
    std::vector<char> got(400 * 4);
    // The third argument is the start frame. A value of -1 continues from the current position,
    // which is frame 0 just after open.
    EXPECT_EQ(codec->getSamples(got.data(), 300, -1), 300);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1200, all.begin()));
    EXPECT_EQ(codec->getSamples(got.data(), 100, -1), 100);  // continues at frame 300
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 400, all.begin() + 1200));
    // Frames 900 to 999 are all that remain, so 100 of the 400 requested come back. Frame 900
    // begins at byte 3600.
    EXPECT_EQ(codec->getSamples(got.data(), 400, 900), 100);  // short at the end
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 400, all.begin() + 3600));
    // A start equal to the frame count is already past the last frame and gives nothing. In the
    // next call, -2 shows that -1 is the one negative start with a meaning here.
    EXPECT_EQ(codec->getSamples(got.data(), 10, 1000), 0);
    EXPECT_EQ(codec->getSamples(got.data(), 10, -2), 0);
    codec->close();
  }
}

namespace {

// Little helpers to build malformed files chunk by chunk.
void append(Bytes& b, std::string const& text) { b.insert(b.end(), text.begin(), text.end()); }
void appendLE32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void appendBE32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// Builds the first 36 bytes of a 44100 Hz stereo WAV, ready for chunks to be added. The RIFF size
// stays zero, and plain.wav must still open, so a reader may not rely on that field.
Bytes wavStart(int tag, int bits) {
  Bytes b;
  append(b, "RIFF");
  appendLE32(b, 0);
  append(b, "WAVEfmt ");
  appendLE32(b, 16);
  int align = bits / 8 * 2;
  Bytes fmt = {uint8_t(tag), 0, 2, 0, 0x44, 0xAC, 0, 0};
  b.insert(b.end(), fmt.begin(), fmt.end());
  appendLE32(b, uint32_t(44100 * align));
  Bytes rest = {uint8_t(align), 0, uint8_t(bits), 0};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// The size field counts the body alone, while an odd body is followed by a pad byte. A body of {9,
// 9, 9} gives size 3 but 12 bytes in all, so a reader that ignores the pad looks for the next
// chunk one byte too early.
Bytes chunk(std::string const& id, Bytes const& body, bool bigEndian) {
  Bytes b;
  append(b, id);
  if (bigEndian) {
    appendBE32(b, uint32_t(body.size()));
  } else {
    appendLE32(b, uint32_t(body.size()));
  }
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2) b.push_back(0);
  return b;
}

Bytes operator+(Bytes a, Bytes const& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The body is 8 bytes plus a 10-byte rate, the 18 that COMM requires. Its frame count is left at
// zero, yet plain.aif must report 4 frames, so the reader has to take the length from the SSND
// chunk.
Bytes aiffComm(int channels, int bits, Bytes rate = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}) {
  Bytes body = {0, uint8_t(channels), 0, 0, 0, 0, 0, uint8_t(bits)};
  return chunk("COMM", body + rate, true);
}

Bytes aiffStart() {
  Bytes b;
  append(b, "FORM");
  appendBE32(b, 0);
  append(b, "AIFF");
  return b;
}

}  // namespace

TEST(QVPcmCodecTest, ReadersRefuseMalformedFilesAndStayInsideThem) {
  Bytes const fourFrames(16, 0x11);
  // The eight zero bytes are the offset and block size that come before the samples. They count
  // toward the chunk size, 24 here, but not toward the sound.
  Bytes const ssnd = chunk("SSND", Bytes(8, 0) + fourFrames, true);
  Bytes manyChunks = aiffStart();
  // These empty chunks are well formed, and so are the COMM and SSND after them. The open must
  // fail all the same, so the reader may search only a limited number of chunks.
  for (int i = 0; i < 100; ++i) manyChunks = manyChunks + chunk("ANNO", {}, true);
  Bytes manyThenSound = manyChunks + aiffComm(2, 16) + ssnd;
  Bytes ssndTooSmall = aiffStart() + aiffComm(2, 16);
  append(ssndTooSmall, "SSND");
  // Four bytes cannot hold the offset and block size fields, so subtracting their eight bytes from
  // this size without a check would go below zero.
  appendBE32(ssndTooSmall, 4);
  append(ssndTooSmall, "abcd");
  Bytes claimsTooMuch = wavStart(1, 16);
  append(claimsTooMuch, "data");
  appendLE32(claimsTooMuch, 0xFFFFFFFF);  // a header that was never completed
  // Eighteen bytes really follow the data header: four whole frames and half of another. The
  // reader must cut the claimed size down to the file and then drop the half frame.
  claimsTooMuch = claimsTooMuch + fourFrames + Bytes{0x22, 0x22};

  struct Case {
    char const* name;
    Bytes bytes;
    int frames;  // -1: the open fails
  };
  // The less obvious refusals: float-as-int pairs the integer tag with 32 bits, a width the writer
  // marks as float. In rate-too-low, exponent 0x400B is 2^12 and the mantissa 0xFA00 brings it to
  // 8000 Hz. In rate-nan, an exponent of all ones makes the value not a number.
  Case const cases[] = {
      {"plain.wav", wavStart(1, 16) + chunk("data", fourFrames, false), 4},
      {"nodata.wav", wavStart(1, 16) + chunk("LIST", {1, 2, 3, 4}, false), -1},
      {"short.wav", slice(wavStart(1, 16), 0, 30), -1},
      {"notwave.wav", Bytes(64, 'x'), -1},
      {"float-as-int.wav", wavStart(1, 32) + chunk("data", fourFrames, false), -1},
      {"odd-chunk.wav", wavStart(1, 16) + chunk("junk", {9, 9, 9}, false) + chunk("data", fourFrames, false), 4},
      {"claims-too-much.wav", claimsTooMuch, 4},
      {"plain.aif", aiffStart() + aiffComm(2, 16) + ssnd, 4},
      {"sound-first.aif", aiffStart() + ssnd + aiffComm(2, 16), 4},
      {"odd-chunk.aif", aiffStart() + chunk("ANNO", {7}, true) + aiffComm(2, 16) + ssnd, 4},
      {"no-sound.aif", aiffStart() + aiffComm(2, 16), -1},
      {"no-comm.aif", aiffStart() + ssnd, -1},
      {"many-chunks.aif", manyThenSound, -1},
      {"ssnd-too-small.aif", ssndTooSmall, -1},
      {"comm-size.aif", aiffStart() + chunk("COMM", Bytes(20, 0), true) + ssnd, -1},
      {"8-bit.aif", aiffStart() + aiffComm(2, 8) + ssnd, -1},
      {"rate-too-low.aif", aiffStart() + aiffComm(2, 16, {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}) + ssnd, -1},
      {"rate-nan.aif", aiffStart() + aiffComm(2, 16, {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}) + ssnd, -1},
  };
  TempDir dir;
  for (Case const& c : cases) {
    writeBytes(dir.file(c.name), c.bytes);
    QVDecoderWav wav(100);
    QVDecoderAiff aiff(100);
    QVPcmCodec& codec = QVString(c.name).endsWith("wav") ? static_cast<QVPcmCodec&>(wav) : aiff;
    auto request = readRequest(dir.file(c.name));
    bool opened = codec.open(&request);
    EXPECT_EQ(opened, c.frames >= 0) << c.name;
    if (!opened) continue;
    EXPECT_EQ(request.format.frames, c.frames) << c.name;
    std::vector<char> out(64, 0);
    // Sixteen frames are requested, which is all the buffer holds and more than any file here
    // contains, so the count must stop at the file's own length.
    EXPECT_EQ(codec.getSamples(out.data(), 16, 0), c.frames) << c.name;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), fourFrames) << c.name;
  }
}

TEST(QVPcmCodecTest, AFullDiskIsReportedAndTheFileKeepsWholeFrames) {
  TempDir dir;
  // A file-size limit stands in for a full disk: writes past it fail as they would there.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignoring it makes the write return an error instead, so
  // it must be set before the limit and restored after the limit is lifted.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  limited.rlim_cur = 44 + 1002;  // room for 250 frames and half of the next
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

  QVDecoderWav wav(100);
  auto request = writeRequest(dir.file("full.wav"), 44100, 2, 16);
  ASSERT_TRUE(wav.open(&request));
  std::vector<char> data = countingFrames(300);
  int first = wav.putSamples(data.data(), 300);
  int second = wav.putSamples(data.data(), 300);
  wav.close();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_EQ(first, 250);
  EXPECT_EQ(second, 0);
  Bytes b = readBytes(dir.file("full.wav"));
  // The two bytes of the unfinished frame that fitted under the limit must be gone again: 1044
  // bytes, not 1046.
  ASSERT_EQ(b.size(), 44u + 1000u);
  EXPECT_EQ(slice(b, 40, 4), (Bytes{0xE8, 0x03, 0, 0}));  // 1000 data bytes
}

TEST(QVPcmCodecTest, AFullDeviceFailsTheOpen) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The name must end in "wav": reach the device through a link that does. A device cannot
  // be replaced by a rename, so it is written directly.
  TempDir dir;
  // Writes to /dev/full fail with a no-space error, so even the header cannot be stored.
  std::filesystem::create_symlink("/dev/full", dir.file("full.wav"));
  QVDecoderWav wav(100);
  auto request = writeRequest(dir.file("full.wav"), 44100, 2, 16);
  EXPECT_FALSE(wav.open(&request));  // the header cannot be written
  // The link must survive the failed open, neither removed nor replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("full.wav")));
}

TEST(QVPcmCodecTest, TheDataStopsBeforeTheSizeFieldsOverflow) {
  TempDir dir;
  QVDecoderAiff aiff(100);
  aiff.setDataLimitBytes(40);  // stands in for the 4 GiB the 32-bit fields can describe
  auto request = writeRequest(dir.file("long.aif"), 44100, 2, 16);
  ASSERT_TRUE(aiff.open(&request));
  std::vector<char> data = countingFrames(20);
  EXPECT_EQ(aiff.putSamples(data.data(), 6), 6);
  // The limit of 40 bytes is ten frames. The first call used six, so four of these 20 fit, and the
  // next call gets zero.
  EXPECT_EQ(aiff.putSamples(data.data(), 20), 4);
  EXPECT_EQ(aiff.putSamples(data.data(), 20), 0);
  aiff.close();
  Bytes b = readBytes(dir.file("long.aif"));
  ASSERT_EQ(b.size(), 54u + 40u);
  // The sizes describe only what was accepted: 46 + 40 = 86 for FORM, and ten frames in COMM.
  EXPECT_EQ(slice(b, 4, 4), (Bytes{0, 0, 0, 86}));
  EXPECT_EQ(slice(b, 22, 4), (Bytes{0, 0, 0, 10}));
}
