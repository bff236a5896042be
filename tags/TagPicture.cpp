/*
 * Finds a cover by testing an open TagLib file for each known format and handing it to the
 * extractor for the tag that format carries. Every extractor narrows its tag down to the bytes of
 * one picture and ends in writeCover, the one place that allocates. MPEG and FLAC files have a
 * second tag to fall back on; the other formats have a single source. The output pointer is
 * cleared before the search, so a failure at any step leaves it null.
 */
#include "tags/TagPicture.h"

#include <cstring>

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/wavpackfile.h>

bool writeCover(TagLib::ByteVector const& bytes, char** data, int* size) {
  // Refusing before the allocation leaves both outputs as they were, so nothing has to be freed
  // after a false.
  if (data == nullptr || size == nullptr || bytes.isEmpty()) return false;
  *data = new char[bytes.size()];
  std::memcpy(*data, bytes.data(), bytes.size());
  *size = static_cast<int>(bytes.size());
  return true;
}

bool extractID3(TagLib::ID3v2::Tag* tag, char** data, int* size) {
  if (tag == nullptr) return false;
  TagLib::ID3v2::FrameList const& frames = tag->frameListMap()["APIC"];
  if (frames.isEmpty()) return false;
  // The first picture, whatever its type: the one a tagger wrote first is the one users see.
  auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frames.front());
  return picture != nullptr && writeCover(picture->picture(), data, size);
}

bool extractAPE(TagLib::APE::Tag* tag, char** data, int* size) {
  if (tag == nullptr) return false;
  TagLib::APE::ItemListMap const& items = tag->itemListMap();
  // APE item keys are matched without regard to case, and TagLib keeps them upper-cased.
  auto it = items.find("COVER ART (FRONT)");
  if (it == items.end()) return false;
  // The value is the picture's file name, a zero byte, then the picture.
  TagLib::ByteVector const value = it->second.binaryData();
  int const zero = value.find('\0');
  if (zero < 0) return false;
  // For "cover.jpg" the zero byte is at 9 and the picture starts at 10. If nothing follows the
  // zero, the rest is empty and writeCover refuses it.
  return writeCover(value.mid(static_cast<unsigned int>(zero) + 1), data, size);
}

bool extractASF(TagLib::ASF::File* file, char** data, int* size) {
  if (file == nullptr || file->tag() == nullptr) return false;
  TagLib::ASF::AttributeListMap const& attributes = file->tag()->attributeListMap();
  auto it = attributes.find("WM/Picture");
  if (it == attributes.end() || it->second.isEmpty()) return false;
  TagLib::ASF::Picture const picture = it->second.front().toPicture();
  // An attribute whose content does not parse as a picture gives an invalid one, so validity is
  // tested before the bytes are used.
  return picture.isValid() && writeCover(picture.picture(), data, size);
}

bool extractFLAC(TagLib::FLAC::File* file, char** data, int* size) {
  if (file == nullptr) return false;
  // Only the list of pointers is copied; the pictures still belong to the file, so writeCover must
  // copy the bytes while it is open.
  TagLib::List<TagLib::FLAC::Picture*> pictures = file->pictureList();
  return !pictures.isEmpty() && writeCover(pictures.front()->data(), data, size);
}

bool extractMP4(TagLib::MP4::File* file, char** data, int* size) {
  if (file == nullptr || file->tag() == nullptr || !file->tag()->contains("covr")) return false;
  TagLib::MP4::CoverArtList const covers = file->tag()->item("covr").toCoverArtList();
  return !covers.isEmpty() && writeCover(covers.front().data(), data, size);
}

bool getTagPicture(TagLib::FileRef const& ref, char** data, int* size) {
  if (data == nullptr || size == nullptr) return false;
  *data = nullptr;
  TagLib::File* file = ref.file();
  if (file == nullptr || !file->isValid()) return false;
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
    // The APE tag is tried whenever ID3v2 yields no usable picture, not just when the ID3v2 tag is
    // absent.
    if (mpeg->hasID3v2Tag() && extractID3(mpeg->ID3v2Tag(), data, size)) return true;
    return mpeg->hasAPETag() && extractAPE(mpeg->APETag(), data, size);
  }
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) return extractMP4(mp4, data, size);
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
    if (extractFLAC(flac, data, size)) return true;
    return flac->hasID3v2Tag() && extractID3(flac->ID3v2Tag(), data, size);
  }
  if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file)) return extractASF(asf, data, size);
  if (auto* ape = dynamic_cast<TagLib::APE::File*>(file)) return ape->hasAPETag() && extractAPE(ape->APETag(), data, size);
  if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(file)) return mpc->hasAPETag() && extractAPE(mpc->APETag(), data, size);
  if (auto* wv = dynamic_cast<TagLib::WavPack::File*>(file)) return wv->hasAPETag() && extractAPE(wv->APETag(), data, size);
  // Formats not tested above, such as Ogg Vorbis or WAVE, end here with a null `*data` and `*size`
  // untouched.
  return false;
}
