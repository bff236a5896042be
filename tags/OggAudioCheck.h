// OggAudioCheck: whether a retagged Ogg file (Vorbis, Opus, Speex or FLAC inside) carries the
// audio of the file it was made from. The tag writer rewrites the comment packet and the
// pages around it; when the comment needs more pages it renumbers every later page, which
// changes their sequence numbers and checksums. So neither the bytes of the file nor a
// bitrate derived from its length can tell us the audio is intact; the stream's structure can.
// The check walks both files page by page and holds them to this:
// - every header packet but the comment is the same, and a FLAC comment block keeps its
//   "last metadata block" mark (the writer drops it and the save puts it back; without it a
//   reader takes the first audio frame for metadata);
// - each page after the headers is the same page (flags, granule position, stream, segments,
//   payload), its number moved by the same count as every other, its checksum valid;
// - whatever follows the last page, or a page that does not parse, is the same bytes.
//
// Runs on the thread that saves, over two streams it does not own; memory is one page plus
// the header packets.
#pragma once

#include <taglib/tiostream.h>

enum class OggAudio {
  same,
  changed,
  unknown,  // not one Ogg stream of a codec whose headers we can count
};

// `written` and `before` are read from their start; their positions are left anywhere.
OggAudio compareOggAudio(TagLib::IOStream& written, TagLib::IOStream& before);

