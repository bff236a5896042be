// Writes the seed inputs of the fuzz targets that the system's own writers (and, for archives
// and media, the libraries it reads them with) can make, into <folder>/<target>/. Run by hand
// when a format changes: `fuzz_seeds tests/fuzz/corpus`. Seeds stay tiny: a fuzzer mutates
// small files far faster, and a short file reaches every part of a header.
#include <minizip/zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/QVDecoderAiff.h"
#include "codecs/QVDecoderWav.h"
#include "dsp/effects/ExternalEffectList.h"
#include "gui/QVPreferences.h"
#include "tags/QVTag.h"
#include "tests/codecs/GeneratedAudio.h"
#include "tests/codecs/VideoFixtures.h"
#include "tests/tags/AudioFixtures.h"

namespace fs = std::filesystem;

namespace {

// Cleared by check() and never set again; main() turns it into the exit status.
bool ok = true;

// Reports a failure and returns, so one bad seed doesn't keep the others from being written.
void check(bool good, std::string const& what) {
  if (!good) {
    std::fprintf(stderr, "fuzz_seeds: %s failed\n", what.c_str());
    ok = false;
  }
}

// Mixes a float, an integer and strings. The strings hold characters that XML has to escape, and a
// key and a value outside ASCII.
void preferences(fs::path const& dir) {
  QVPreferences store((dir / "preferences.xml").c_str(), nullptr);
  store.setValue("crossfader", 0.5f, 0, false, false);
  store.setValue("decks", 4, 0, false, false);
  store.setValue("skin", "Dunkel & <klar> \"1\"", 0, false, false);
  store.setValue("b\xC3\xBC" "hne", "caf\xC3\xA9 \xE2\x98\x83", 0, false, false);
  check(store.saveAll(nullptr), "preferences");
}

void effectList(fs::path const& dir) {
  // The list is reached through a shared accessor, so its count is reset before the two entries
  // are added.
  externalEffectList().count = 0;
  AddPlugin(1, -2, 300, QVString("/home/dj/effects/Tape&Echo.so"), QVString("Tape & Echo <x>"));
  // The sparse counterpart to the entry above: zeros, an empty string and a non-ASCII name.
  AddPlugin(0, 0, 0, QVString(""), QVString::fromUtf8("R\xC3\xA9verbe"));
  check(SavePluginsList(QVString::fromUtf8((dir / "fx_scanned.xml").string())), "effect list");
}

// Writes one file through the codec's own writer. The codec is closed at the end because
// pcmFiles() passes the same object in again for its next file.
void pcm(QVPcmCodec& codec, fs::path const& path, int channels, int bits, int frames) {
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path.string());
  request.forWriting = true;
  request.format = {22050, channels, bits, bits, 0, 0};
  check(codec.open(&request), path.string());
  // Frames times channels times bytes per sample: 16 stereo frames of 16 bits need 16 * 2 * 16 / 8
  // = 64 bytes.
  std::vector<char> samples(size_t(frames * channels * bits / 8));
  // Keeps the low byte of i * 37, so index 7 gives 259 - 256 = 3. As 37 is odd, no value repeats
  // within 256 bytes.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = char(i * 37);
  check(codec.putSamples(samples.data(), frames) == frames, path.string());
  codec.close();
}

void pcmFiles(fs::path const& dir) {
  QVDecoderWav wav(100);
  pcm(wav, dir / "stereo16.wav", 2, 16, 16);
  pcm(wav, dir / "mono8.wav", 1, 8, 15);  // an odd length, so the data chunk is padded
  QVDecoderAiff aiff(100);
  pcm(aiff, dir / "stereo24.aif", 2, 24, 8);
  pcm(aiff, dir / "mono32.aif", 1, 32, 8);
}

// The bare audio file has to be on disk first, since the tag is opened from it and saved back into
// it.
void tagged(fs::path const& path, TagLib::ByteVector const& bytes) {
  fixtures::writeFile(path.string(), bytes);
  QVTag tag;
  check(tag.open(QVString::fromUtf8(path.string())), path.string());
  tag.setField(1, QVString("Seed Artist"));
  tag.setField(2, QVString::fromUtf8("Seed Titel \xE2\x99\xAA"));
  tag.setField(3, QVString("128.0"));
  tag.setField(5, QVString("House"));
  tag.setField(9, QVString("7"));
  check(tag.save(), path.string());
}

// Puts the same five fields into six file formats, so the seeds differ in how a tag is stored
// rather than in what it says.
void tagFiles(fs::path const& dir) {
  tagged(dir / "tagged.mp3", fixtures::mp3(2));
  tagged(dir / "tagged.flac", fixtures::flac());
  tagged(dir / "tagged.wav", fixtures::wav(22050, 1, 16, 16));
  tagged(dir / "tagged.aiff", fixtures::aiff());
  tagged(dir / "tagged.m4a", fixtures::m4a());
  tagged(dir / "tagged.wma", fixtures::wma());
}

void mediaFiles(fs::path const& dir) {
  struct Media {
    char const* name;
    AudioFixture fixture;
  } const media[] = {
      {"short.wav", {"wav", "pcm_s16le", 8000, 1, 200}},
      {"short.mp3", {"mp3", "libmp3lame", 8000, 1, 1200, 8000}},
      {"short.flac", {"flac", "flac", 8000, 2, 600}},
      {"short.ogg", {"ogg", "libvorbis", 8000, 1, 1200, 0, 0}},
      {"short.m4a", {"ipod", "aac", 8000, 1, 1100, 8000}},
  };
  // Each row of the table becomes one file; a further format needs only another row.
  for (Media const& m : media) check(writeAudioFixture((dir / m.name).string(), m.fixture), m.name);
}

void videoFiles(fs::path const& dir) {
  videofixtures::ClipSpec clip;
  clip.width = 16;
  clip.height = 16;
  clip.framesPerSecond = 5;
  clip.seconds = 0.5;
  check(videofixtures::writeClip((dir / "short.mp4").string(), clip), "short.mp4");
  // Only the container changes here; size, frame rate and length carry over from the first clip.
  clip.container = "matroska";
  check(videofixtures::writeClip((dir / "short.mkv").string(), clip), "short.mkv");
  namespace cdg = videofixtures::cdg;
  videofixtures::writeCdg((dir / "short.cdg").string(),
                          {cdg::memoryPreset(1), cdg::borderPreset(2), cdg::loadColours(false, {}),
                           cdg::tile(3, 4, 0, 5, {0x3F, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x3F}),
                           cdg::scroll(true, 6, 1, 2), cdg::nothing()});
}

// Reuses the tagged files and adds one WAV that never goes through tagged().
void libraryFiles(fs::path const& dir) {
  tagFiles(dir);
  check(writeAudioFixture((dir / "short.wav").string(), {"wav", "pcm_s16le", 8000, 1, 200}), "short.wav");
}

struct ZipEntry {
  std::string name;
  std::string data;
  int method;
};

// Builds an archive entry by entry, in the order given. An entry that can't be opened is reported
// under its own name, while an archive that can't be created ends the function early.
void zip(fs::path const& path, std::vector<ZipEntry> const& entries) {
  zipFile zf = zipOpen64(path.c_str(), 0);
  check(zf != nullptr, path.string());
  if (zf == nullptr) return;
  for (ZipEntry const& e : entries) {
    zip_fileinfo info{};
    // The fields run from seconds up to the year, with months counted from 0. A fixed time keeps
    // the archive from changing with the moment it was made.
    info.tmz_date = {16, 14, 13, 4, 4, 2019};
    // Method 0 stores the data as it is, so its compression level is 0 too; other entries use the
    // default level.
    check(zipOpenNewFileInZip(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                              e.method == 0 ? 0 : Z_DEFAULT_COMPRESSION) == ZIP_OK,
          e.name);
    zipWriteInFileInZip(zf, e.data.data(), unsigned(e.data.size()));
    zipCloseFileInZip(zf);
  }
  // Closing writes the central directory, the index at the end of the archive that readers use to
  // find entries.
  zipClose(zf, nullptr);
}

void zipFiles(fs::path const& dir) {
  std::string const audio(64, 'a');
  std::string const graphics(48, '\x09');
  // The plain case: two compressed entries that share a base name and differ only in extension.
  zip(dir / "pair.zip", {{"Song.mp3", audio, Z_DEFLATED}, {"Song.cdg", graphics, Z_DEFLATED}});
  // Here the two Track entries sit in different folders, one extension is in capitals, and a text
  // file lies between them.
  zip(dir / "stored.zip", {{"folder/Track.WAV", audio, 0}, {"readme.txt", "words", 0}, {"Track.cdg", graphics, 0}});
  // Names a karaoke archive must never write: outside the folder, and over the user's file.
  zip(dir / "escapes.zip", {{"../outside.mp3", audio, Z_DEFLATED}, {"/abs/x.cdg", graphics, 0},
                            {"song.mp3", audio, Z_DEFLATED}});
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 if any check failed and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
    return 2;
  }
  fs::path const root(argv[1]);
  auto dir = [&](char const* target) {
    // A folder that already exists is accepted, so the program can be run again over an existing
    // corpus. Any other failure throws and ends the run.
    fs::create_directories(root / target);
    return root / target;
  };
  preferences(dir("preferences"));
  effectList(dir("effect_list"));
  pcmFiles(dir("pcm_reader"));
  tagFiles(dir("tags"));
  mediaFiles(dir("master_codec"));
  videoFiles(dir("video_decoder"));
  libraryFiles(dir("library_add"));
  zipFiles(dir("karaoke_zip"));
  return ok ? 0 : 1;
}
