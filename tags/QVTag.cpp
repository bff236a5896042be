#include "tags/QVTag.h"

#include <taglib/apetag.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/FileUtils.h"
#include "common/NumberText.h"
#include "common/QVLogging.h"
#include "tags/AsfHeaderCheck.h"
#include "tags/OggFlacLastBlock.h"
#include "tags/TagFileStream.h"
#include "tags/TagPicture.h"
#include "tags/TagWriteCheck.h"
#include "tags/QVWavTag.h"

char const* const CTagIDs[12] = {"numb", "arti", "titl", "bpmt", "time", "genr",
                                 "pkey", "comm", "albm", "trck", "year", "fnam"};

namespace {

// A file without readable tags is opened again for every list refresh (its artwork is looked
// for): its error is logged once per run.
bool firstFailureOf(std::string const& path) {
  static std::mutex lock;
  static std::set<std::string> logged;
  std::lock_guard<std::mutex> guard(lock);
  return logged.insert(path).second;
}

constexpr int kFieldCount = 12;
// The largest numbers every tag format keeps whole: MP4 stores the track in 16 bits, and ID3
// years are four digits. Anything larger would be written cut and read back as another number.
constexpr int kMaxTrack = 65535;
constexpr int kMaxYear = 9999;

TagLib::String toTagText(QVString const& text) { return TagLib::String(text.toStdString(), TagLib::String::UTF8); }

QVString fromTagText(TagLib::String const& text) { return QVString::fromUtf8(text.to8Bit(true)); }

QVString numberText(unsigned int value) {
  if (value < 1) return QVString();
  return QVString::fromUtf8(numtext::fromInt(value));
}

// iTunes and CD database software keep their own data (loudness, disc ids) in comment frames
// with a description naming them; those are not the user's comment.
bool isUserComment(TagLib::ID3v2::CommentsFrame const* frame) {
  QVString description = fromTagText(frame->description());
  description.makeLowercase();
  return !description.contains("itun") && !description.contains("cddb");
}

std::vector<TagLib::ID3v2::CommentsFrame*> userComments(TagLib::ID3v2::Tag* tag) {
  std::vector<TagLib::ID3v2::CommentsFrame*> frames;
  for (TagLib::ID3v2::Frame* frame : tag->frameListMap()["COMM"]) {
    auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
    if (comment != nullptr && isUserComment(comment)) frames.push_back(comment);
  }
  return frames;
}

TagLib::String firstFrameText(TagLib::ID3v2::Tag* tag, char const* id) {
  TagLib::ID3v2::FrameList const& frames = tag->frameListMap()[id];
  return frames.isEmpty() ? TagLib::String() : frames.front()->toString();
}

TagLib::String mpegComment(TagLib::MPEG::File* mpeg) {
  std::vector<TagLib::ID3v2::CommentsFrame*> frames = userComments(mpeg->ID3v2Tag());
  if (!frames.empty()) return frames.back()->text();
  // Without a user comment in ID3v2, the ID3v2 tag's own comment would be the iTunes
  // loudness numbers; the other tags of the file hold the user's comment if anything does.
  if (mpeg->hasAPETag() && !mpeg->APETag()->comment().isEmpty()) return mpeg->APETag()->comment();
  if (mpeg->hasID3v1Tag()) return mpeg->ID3v1Tag()->comment();
  return TagLib::String();
}

// Writes the comment where the reader finds it. TagLib's own setComment overwrites the first
// comment frame, which is often the iTunes loudness frame: the user's text would be lost from
// view and the loudness data destroyed.
void setMpegComment(TagLib::MPEG::File* mpeg, TagLib::String const& text) {
  TagLib::ID3v2::Tag* id3 = mpeg->ID3v2Tag();
  std::vector<TagLib::ID3v2::CommentsFrame*> frames = userComments(id3);
  if (text.isEmpty()) {
    for (TagLib::ID3v2::CommentsFrame* frame : frames) id3->removeFrame(frame, true);
  } else if (!frames.empty()) {
    frames.back()->setText(text);
  } else {
    auto* frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
    frame->setText(text);
    id3->addFrame(frame);
  }
  if (mpeg->hasAPETag()) mpeg->APETag()->setComment(text);
  if (mpeg->hasID3v1Tag()) mpeg->ID3v1Tag()->setComment(text);
}

// The tag the fields are read from and written to: for a WAV file its ID3v2 chunk and its INFO
// list together (`wav` holds the two), else the file's own.
TagLib::Tag* combinedTag(TagLib::FileRef& ref, std::optional<QVWavTag>& wav) {
  if (auto* file = dynamic_cast<TagLib::RIFF::WAV::File*>(ref.file())) return &wav.emplace(*file);
  return ref.tag();
}

QVString mp4Text(TagLib::MP4::File* mp4, int number) {
  TagLib::MP4::Tag* tag = mp4->tag();
  if (tag == nullptr) return QVString();
  if (number == 3) {
    if (!tag->contains("tmpo")) return QVString();
    int const bpm = tag->item("tmpo").toInt();
    return bpm >= 1 ? QVString::fromUtf8(numtext::fromInt(bpm)) : QVString();
  }
  for (char const* key : {"initialkey", "----:com.apple.iTunes:initialkey"}) {
    if (!tag->contains(key)) continue;
    TagLib::StringList texts = tag->item(key).toStringList();
    if (!texts.isEmpty()) return fromTagText(texts.front());
  }
  return QVString();
}

}  // namespace

QVTag::QVTag() = default;

QVTag::~QVTag() { close(); }

void QVTag::attach() {
  std::string const file = source.toStdString();
  if (!IsRegularFile(file.c_str())) {
    // A FIFO would hold the reader until a writer came, a device would be read without end.
    fileRef = std::make_unique<TagLib::FileRef>();
    return;
  }
  stream = std::make_unique<TagFileStream>(file);
  if (stream->isOpen() && !asfAttributeCountsFit(*stream)) {
    QVLOG("tag: %s declares more tag attributes than it has bytes for", source.toStdString().c_str());
  } else if (stream->isOpen()) {
    fileRef = std::make_unique<TagLib::FileRef>(stream.get(), true, TagLib::AudioProperties::Average);
    // TagLib takes any bytes for an MP3, even without a single MPEG frame; writing a tag onto
    // such a file would only hide what it really is.
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(fileRef->file());
    if (mpeg != nullptr && mpeg->isValid() && mpeg->firstFrameOffset() < 0) fileRef.reset();
  }
  if (!fileRef) fileRef = std::make_unique<TagLib::FileRef>();
}

void QVTag::detach() {
  fileRef.reset();  // before the stream it reads from
  stream.reset();
}

bool QVTag::open(QVString const& filePath) {
  close();
  path = filePath;
  if (!FileExists(path) && !path.endsWith("$")) return false;
  if (!path.endsWith("$") && !IsRegularFile(path.toStdString().c_str())) {
    QVLOG("tag: %s is not a regular file: not read", path.toStdString().c_str());
    return false;
  }
  name = path.getName();
  source = path;
  if (path.getExt().asciiLowercase() == QVString("cdg")) {
    // Karaoke graphics carry no tags; the song beside them does.
    QVString const base = path.getPathAndName();
    source = FileExists(base + ".mp3") ? base + ".mp3" : base + ".wav";
  }
  attach();
  if (fileRef->isNull() && FileExists(source) && firstFailureOf(source.toStdString())) {
    QVLOG("tag: cannot read the tags of %s (not a readable audio file)", source.toStdString().c_str());
  }
  getTagAndCopyToBuffer(fileRef.get(), 1, &artist);
  getTagAndCopyToBuffer(fileRef.get(), 2, &title);
  if (artist.isEmpty() && title.isEmpty()) {
    int const dash = name.find(" - ");
    if (dash >= 0) {
      artist = name.left(dash);
      title = name.substr(dash + 3, name.len());
    } else {
      title = name;
    }
  }
  opened = true;
  return true;
}

void QVTag::close() {
  opened = false;
  detach();
}

bool QVTag::getField(int number, QVString* out) {
  if (out == nullptr) return true;
  switch (number) {
    case 1:
      if (opened) {
        *out = artist;
      } else {
        getTagAndCopyToBuffer(fileRef.get(), number, out);
      }
      break;
    case 2:
      if (opened) {
        *out = title;
      } else {
        getTagAndCopyToBuffer(fileRef.get(), number, out);
      }
      break;
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
      getTagAndCopyToBuffer(fileRef.get(), number, out);
      break;
    case 11:
      *out = path;
      break;
    default:
      *out = QVString();
      break;
  }
  return true;
}

void QVTag::getTagAndCopyToBuffer(TagLib::FileRef* ref, int number, QVString* out) {
  if (out == nullptr) return;
  *out = QVString();
  if (ref == nullptr || ref->isNull() || ref->tag() == nullptr) return;
  std::optional<QVWavTag> wav;
  TagLib::Tag* tag = combinedTag(*ref, wav);
  auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(ref->file());
  TagLib::ID3v2::Tag* id3 = (mpeg != nullptr && mpeg->hasID3v2Tag()) ? mpeg->ID3v2Tag() : nullptr;
  auto* mp4 = dynamic_cast<TagLib::MP4::File*>(ref->file());
  TagLib::String text;
  switch (number) {
    case 1:
      text = tag->artist();
      break;
    case 2:
      text = tag->title();
      break;
    case 3:
    case 6:
      if (id3 != nullptr) {
        text = firstFrameText(id3, number == 3 ? "TBPM" : "TKEY");
      } else if (mp4 != nullptr) {
        *out = mp4Text(mp4, number);
        return;
      }
      break;
    case 5:
      text = tag->genre();
      break;
    case 7:
      text = id3 != nullptr ? mpegComment(mpeg) : tag->comment();
      break;
    case 8:
      text = tag->album();
      break;
    case 9:
      *out = numberText(tag->track());
      return;
    case 10:
      *out = numberText(tag->year());
      return;
    default:
      return;
  }
  *out = fromTagText(text);
}

bool QVTag::setField(int number, QVString const& text) {
  if (!fileRef || fileRef->isNull() || fileRef->tag() == nullptr) return false;
  std::optional<QVWavTag> wav;
  TagLib::Tag* tag = combinedTag(*fileRef, wav);
  int value = text.toInt();
  TagLib::String const utf8 = toTagText(text);
  switch (number) {
    case 1:
      tag->setArtist(utf8);
      return true;
    case 2:
      tag->setTitle(utf8);
      return true;
    case 5:
      tag->setGenre(utf8);
      return true;
    case 7:
      if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(fileRef->file()); mpeg != nullptr && mpeg->hasID3v2Tag()) {
        setMpegComment(mpeg, utf8);
      } else {
        tag->setComment(utf8);
      }
      return true;
    case 8:
      tag->setAlbum(utf8);
      return true;
    case 9:
    case 10: {
      if (value == -1) return true;  // the editor's "leave as it is"
      int const most = number == 9 ? kMaxTrack : kMaxYear;
      if (value < 0) {
        // The tag formats have no negative numbers: TagLib would store the unsigned wrap
        // (4294967289 for -7). Zero is its "none".
        value = 0;
      } else if (value > most) {
        QVLOG("tag: refused %s %d for %s (0 to %d)", number == 9 ? "track number" : "year", value,
              source.toStdString().c_str(), most);
        return false;
      }
      if (number == 9) {
        tag->setTrack(static_cast<unsigned int>(value));
      } else {
        tag->setYear(static_cast<unsigned int>(value));
      }
      return true;
    }
    case 11:
      return true;
    default:
      return false;
  }
}

namespace {

bool atomsFit(TagLib::MP4::AtomList const& atoms, long begin, long end) {
  for (TagLib::MP4::Atom const* atom : atoms) {
    if (atom->length < 8 || atom->offset < begin || atom->length > end - atom->offset) return false;
    if (!atomsFit(atom->children, atom->offset, atom->offset + atom->length)) return false;
  }
  return true;
}

// An MP4 file with an atom claiming more bytes than the file or the atom around it holds. The
// tag writer takes such a length as room to fill with padding: it allocates and would write
// gigabytes for a file of a few hundred bytes.
bool hasOversizedAtoms(TagLib::File* file) {
  auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file);
  if (mp4 == nullptr) return false;
  TagLib::MP4::Atoms atoms(mp4);
  return !atomsFit(atoms.atoms, 0, mp4->length());
}

}  // namespace

bool QVTag::save() {
  if (!fileRef) return false;
  bool ok = false;
  if (!fileRef->isNull() && hasOversizedAtoms(fileRef->file())) {
    QVLOG("tag: %s has atoms larger than the file: not saving into it", source.toStdString().c_str());
  } else if (!fileRef->isNull()) {
    TagWriteCheck const check(fileRef.get());
    // The writer drops this mark from a FLAC-in-Ogg comment that was the last block.
    bool const flacLastBlockMarked = oggFlacLastBlockMarked(*stream);
    try {
      ok = fileRef->save();
    } catch (...) {
      ok = false;
    }
    if (ok && flacLastBlockMarked && !markOggFlacLastBlock(*stream)) {
      QVLOG("tag: cannot mark the last FLAC metadata block of %s again", source.toStdString().c_str());
      ok = false;
    }
    bool const wrote = stream->hasPendingCopy() || stream->failed();
    ok = ok && stream->commit(check);
    if (!ok && wrote) {
      // The copy is gone and the file untouched; read it again so that what this object holds
      // matches the file once more.
      detach();
      attach();
    }
  }
  if (ok) {
    QVLOG("tag: after saving OK");
  } else {
    QVLOG("tag: after saving NOT ok");
    QVLOG("tag: the tags of %s were not saved; the file is unchanged", source.toStdString().c_str());
  }
  return ok;
}

QVString QVTag::composeArtistTitleString(QVString artist, QVString title) {
  if (artist.isEmpty()) return title;
  if (title.isEmpty()) return artist;
  return artist + " - " + title;
}

bool QVTag::getAudioProperties(int& rate, int& channels, int& bits, int& kbps, int& lengthMs, int& fileBytes) {
  if (!fileRef) return false;
  rate = channels = kbps = lengthMs = fileBytes = -1;
  if (fileRef->isNull() || fileRef->audioProperties() == nullptr) return false;
  TagLib::AudioProperties* properties = fileRef->audioProperties();
  rate = properties->sampleRate();
  channels = properties->channels();
  bits = 16;
  kbps = properties->bitrate();
  lengthMs = static_cast<int>(std::clamp<int64_t>(int64_t(properties->lengthInSeconds()) * 1000, 0, INT_MAX));
  fileBytes = static_cast<int>(std::min<long>(fileRef->file()->length(), INT_MAX));  // callers keep an int
  return true;
}

bool QVTag::getPictureData(char** data, int* size) {
  if (data != nullptr) *data = nullptr;
  if (!fileRef || fileRef->isNull()) return false;
  return getTagPicture(*fileRef, data, size);
}

int QVTag::getGenreIdFromString(QVString genre) {
  genre.trim();
  if (genre.isEmpty()) return -1;
  int const id = TagLib::ID3v1::genreIndex(toTagText(genre));
  return (id < 0 || id >= 255) ? -1 : id;
}

void QVTag::getTagID(int number, char* buffer) {
  if (buffer == nullptr) return;
  std::strcpy(buffer, getTagID2(number));
}

char const* QVTag::getTagID2(int number) {
  if (number < 0 || number >= kFieldCount) return "";
  return CTagIDs[number];
}

int QVTag::getTagID(char const* id) {
  if (id == nullptr) return -1;
  for (int i = 0; i < kFieldCount; ++i) {
    if (std::strcmp(CTagIDs[i], id) == 0) return i;
  }
  return -1;
}
