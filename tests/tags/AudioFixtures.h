// Smallest files each container reader accepts, built in memory so that the tag tests need no
// encoder. The audio payload is a recognisable byte pattern (never a frame sync) so that a test
// can check it survived a tag write untouched.
#pragma once

#include <string>

#include <taglib/tbytevector.h>

namespace fixtures {

// Bytes 0x10, 0x11 ... 0x6f repeated: never 0xFF, so no reader mistakes it for a frame header.
TagLib::ByteVector payload(unsigned int bytes);

// MPEG-1 layer III, 128 kbit/s, 44100 Hz mono frames (417 bytes each) carrying the payload.
TagLib::ByteVector mp3(int frames = 40);
// "fLaC", one STREAMINFO block (44100 Hz, 2 channels, 16 bits) and payload bytes as frames.
TagLib::ByteVector flac();
// A PCM WAVE file with `frames` frames of payload.
TagLib::ByteVector wav(int rate = 44100, int channels = 2, int bits = 16, int frames = 1000);
// An AIFF file (COMM + SSND), 44100 Hz stereo 16 bits.
TagLib::ByteVector aiff();
// ftyp + moov (mvhd only) + mdat: enough for the MP4 tag reader and writer.
TagLib::ByteVector m4a();
// An ASF header with the two objects the reader requires, then payload.
TagLib::ByteVector wma();

void writeFile(std::string const& path, TagLib::ByteVector const& bytes);
TagLib::ByteVector readFile(std::string const& path);

}  // namespace fixtures
