/*
 * Turns 16-bit PCM into an MP3 file through a LAME library loaded at run time. The constructor
 * binds the library's functions into one table, and every later call to LAME goes through it. A
 * recording runs open, any number of putSamples calls, then close: samples collect in a queue,
 * leave it in fixed blocks, are encoded into a shared output buffer and appended to the file.
 * Closing drains the queue, flushes LAME and writes the tag frame before the handle is released.
 * The encoder handle exists only between a successful open and the close that ends it.
 */
#include "codecs/QVEncoderLame.h"

#include <dlfcn.h>

#include <algorithm>

#include "common/QVLogging.h"
#include "common/QVRingBuffer.h"

namespace {

// Values of LAME's enumerations, passed as int as its C interface does.
constexpr int kModeStereo = 0;
constexpr int kModeMono = 3;
constexpr int kVbrOff = 0;
constexpr int kVbrDefault = 4;
// LAME's variable bitrate scale runs from 0, the best quality, to 9, the smallest file.
constexpr int kVbrQuality = 2;
constexpr int kPadNoFrames = 0;

}  // namespace

// The library's entry points. LAME's handle is opaque to us; its enumerations are ints.
struct QVEncoderLame::Api {
  using Handle = void*;
  Handle (*init)() = nullptr;
  char const* (*getVersion)() = nullptr;
  int (*initParams)(Handle) = nullptr;
  // The first int is samples per channel, the second the output buffer's size. The result is the
  // number of MP3 bytes produced: 0 while LAME is still holding samples back, negative on an
  // error.
  int (*encodeBuffer)(Handle, short const*, short const*, int, unsigned char*, int) = nullptr;
  int (*encodeBufferInterleaved)(Handle, short*, int, unsigned char*, int) = nullptr;
  int (*encodeFlush)(Handle, unsigned char*, int) = nullptr;
  int (*close)(Handle) = nullptr;
  int (*setInSamplerate)(Handle, int) = nullptr;
  int (*setOutSamplerate)(Handle, int) = nullptr;
  int (*setNumChannels)(Handle, int) = nullptr;
  int (*setQuality)(Handle, int) = nullptr;
  int (*setBrate)(Handle, int) = nullptr;
  int (*setVBR)(Handle, int) = nullptr;
  int (*setVBRq)(Handle, int) = nullptr;
  int (*setMode)(Handle, int) = nullptr;
  int (*setPreset)(Handle, int) = nullptr;
  int (*setErrorProtection)(Handle, int) = nullptr;
  int (*setDisableReservoir)(Handle, int) = nullptr;
  int (*setPaddingType)(Handle, int) = nullptr;
  int (*setWriteVbrTag)(Handle, int) = nullptr;
  size_t (*getLametagFrame)(Handle, unsigned char*, size_t) = nullptr;  // optional
};

namespace {

// Fn is deduced from the slot, so each symbol is cast to exactly the pointer type its table entry
// declares. A missing symbol leaves the slot null, which writeTagFrame relies on for the optional
// entry.
template <typename Fn>
bool resolve(void* library, char const* name, Fn& slot) {
  void* symbol = dlsym(library, name);
  slot = reinterpret_cast<Fn>(symbol);
  return symbol != nullptr;
}

}  // namespace

std::vector<std::string> QVEncoderLame::defaultLibraryPaths() { return {"libmp3lame.so.0", "libmp3lame.so"}; }

QVEncoderLame::QVEncoderLame(int codecId) : QVEncoderLame(codecId, defaultLibraryPaths()) {}

// The block buffer is sized for stereo, 44100 * 2 * 2 = 176400 bytes, so a mono block of 88200
// bytes fits as well. If no path loads, the object still exists but open refuses every request.
QVEncoderLame::QVEncoderLame(int codecId, std::vector<std::string> const& libraryPaths)
    : QVCodecBase(codecId),
      mp3Buffer(kMp3BufferBytes),
      blockBuffer(size_t(kBlockFrames) * 2 * 2),
      queue(std::make_unique<QVRingBuffer>(kQueueBytes, true)) {
  for (std::string const& path : libraryPaths) {
    if (LoadLibrary(path)) break;
  }
}

// close comes first because finishing a recording still calls into the library.
QVEncoderLame::~QVEncoderLame() {
  close();
  FreeLibrary();
}

bool QVEncoderLame::LoadLibrary(std::string const& path) {
  FreeLibrary();
  library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    QVLOG("lame: can not load library");
    return false;
  }
  auto entry = std::make_unique<Api>();
  // `&=` does not short-circuit, so every lookup runs even after one has failed.
  bool found = true;
  found &= resolve(library, "lame_init", entry->init);
  found &= resolve(library, "get_lame_version", entry->getVersion);
  found &= resolve(library, "lame_init_params", entry->initParams);
  found &= resolve(library, "lame_encode_buffer", entry->encodeBuffer);
  found &= resolve(library, "lame_encode_buffer_interleaved", entry->encodeBufferInterleaved);
  found &= resolve(library, "lame_encode_flush", entry->encodeFlush);
  found &= resolve(library, "lame_close", entry->close);
  found &= resolve(library, "lame_set_in_samplerate", entry->setInSamplerate);
  found &= resolve(library, "lame_set_out_samplerate", entry->setOutSamplerate);
  found &= resolve(library, "lame_set_num_channels", entry->setNumChannels);
  found &= resolve(library, "lame_set_quality", entry->setQuality);
  found &= resolve(library, "lame_set_brate", entry->setBrate);
  found &= resolve(library, "lame_set_VBR", entry->setVBR);
  found &= resolve(library, "lame_set_VBR_q", entry->setVBRq);
  found &= resolve(library, "lame_set_mode", entry->setMode);
  found &= resolve(library, "lame_set_preset", entry->setPreset);
  found &= resolve(library, "lame_set_error_protection", entry->setErrorProtection);
  found &= resolve(library, "lame_set_disable_reservoir", entry->setDisableReservoir);
  found &= resolve(library, "lame_set_padding_type", entry->setPaddingType);
  found &= resolve(library, "lame_set_bWriteVbrTag", entry->setWriteVbrTag);
  // The result is left out of `found`: a library without this symbol is still accepted, and its
  // recordings just get no final tag.
  resolve(library, "lame_get_lametag_frame", entry->getLametagFrame);
  if (!found) {
    dlclose(library);
    library = nullptr;
    QVLOG("lame: library does not contain standard symbols");
    return false;
  }
  // A handle proves the library works; each recording makes its own.
  void* probe = entry->init();
  if (probe == nullptr) {
    dlclose(library);
    library = nullptr;
    QVLOG("lame: error on init");
    return false;
  }
  entry->close(probe);
  // The table is handed over only after every check has passed, so a failed load leaves `api` null
  // and `libraryOk` false.
  api = std::move(entry);
  libraryOk = true;
  return true;
}

void QVEncoderLame::FreeLibrary() {
  if (library == nullptr) return;
  // The handle must go while the table and the mapped library still exist, since its close
  // function lives there.
  if (encoder != nullptr) api->close(encoder);
  encoder = nullptr;
  api.reset();
  dlclose(library);
  library = nullptr;
  libraryOk = false;
}

bool QVEncoderLame::open(OpenStruct* request) {
  if (!libraryOk) {
    QVLOG("lame: library not opened/found");
    return false;
  }
  if (opened || request == nullptr || !request->forWriting) {
    QVLOG("lame: already opened");
    return false;
  }
  TDSPAudioFormat const& f = request->format;
  // Both encode calls take 16-bit samples, and the frame size below assumes two bytes per sample.
  if (f.bitsPerSample != 16 || (f.channels != 1 && f.channels != 2) || f.sampleRate <= 0) {
    QVLOG("lame: cannot encode %d Hz, %d channels, %d bits", f.sampleRate, f.channels, f.bitsPerSample);
    return false;
  }
  pathUtf8 = request->path.toStdString();
  // configure reads this copy, so it has to be set before the encoder is made.
  format = f;
  // Stereo gives 4 bytes a frame and 176400 a block; mono gives 2 and 88200.
  frameBytes = 2 * f.channels;
  blockBytes = kBlockFrames * frameBytes;
  queue->clear();
  QVLOG("lame encoding at %d Hz, %d channels, %d kbps bitrate, vbr=%d", f.sampleRate, f.channels, bitrateKbps,
        vbr ? 1 : 0);

  // The encoder first: when it refuses, no file is made (and none replaced).
  encoder = api->init();
  // The order matters: a null handle never reaches configure, and LAME takes up the settings only
  // when initParams runs after them.
  if (encoder == nullptr || !configure() || api->initParams(encoder) < 0) {
    QVLOG("lame: the encoder refused %d Hz, %d channels, %d kbps; '%s' not recorded", f.sampleRate, f.channels,
          bitrateKbps, pathUtf8.c_str());
    if (encoder != nullptr) api->close(encoder);
    encoder = nullptr;
    return false;
  }
  if (!file.createForWriting(request->path, nullptr, 0)) {
    QVLOG("lame: output file '%s' not opened", pathUtf8.c_str());
    api->close(encoder);
    encoder = nullptr;
    return false;
  }
  framesEncoded = 0;
  bytesWritten = 0;
  firstOutput = true;
  tagSlotWritten = false;
  writeErrorLogged = false;
  opened = true;
  return true;
}

// LAME's setters return a negative value on refusal; a single one makes open fail. Input and
// output rates are equal, so LAME does not resample.
bool QVEncoderLame::configure() {
  bool ok = api->setErrorProtection(encoder, 0) >= 0;
  ok &= api->setNumChannels(encoder, format.channels) >= 0;
  ok &= api->setInSamplerate(encoder, format.sampleRate) >= 0;
  ok &= api->setOutSamplerate(encoder, format.sampleRate) >= 0;
  // Without the reservoir every frame stands alone, so frames lost to a full disk cost only
  // their own audio.
  ok &= api->setDisableReservoir(encoder, 1) >= 0;
  ok &= api->setPaddingType(encoder, kPadNoFrames) >= 0;
  ok &= api->setWriteVbrTag(encoder, 1) >= 0;
  // The bitrate setting is passed on only at constant bitrate; variable bitrate is steered by the
  // quality value instead.
  if (vbr) {
    ok &= api->setVBR(encoder, kVbrDefault) >= 0;
    ok &= api->setVBRq(encoder, kVbrQuality) >= 0;
  } else {
    ok &= api->setVBR(encoder, kVbrOff) >= 0;
    ok &= api->setBrate(encoder, bitrateKbps) >= 0;
  }
  ok &= api->setMode(encoder, format.channels == 1 ? kModeMono : kModeStereo) >= 0;
  return ok;
}

int QVEncoderLame::putSamples(char const* frames, int count) {
  if (!opened || frames == nullptr || count <= 0) return 0;
  bool ok = true;
  // Pieces of at most one block: with less than a block queued, a piece always fits the queue.
  for (int done = 0; done < count;) {
    int piece = std::min(count - done, kBlockFrames);
    queue->putBlock(frames + int64_t(done) * frameBytes, piece * frameBytes);
    done += piece;
    // In stereo, at most 176399 bytes wait before a piece of up to 176400 arrives, well under the
    // queue's 768000. A block that fails to encode has already left the queue: it is not retried,
    // and the loop goes on with later audio.
    while (queue->getUsed() >= blockBytes && queue->getBlock(blockBuffer.data(), blockBytes, 0)) {
      if (encodeFrames(kBlockFrames)) {
        framesEncoded += kBlockFrames;
      } else {
        ok = false;
      }
    }
  }
  return ok ? count : 0;
}

bool QVEncoderLame::encodeFrames(int frames) {
  auto* pcm = reinterpret_cast<short*>(blockBuffer.data());
  // Mono passes the same samples as left and right, while stereo arrives interleaved and needs the
  // other call.
  int bytes = format.channels == 1
                  ? api->encodeBuffer(encoder, pcm, pcm, frames, mp3Buffer.data(), kMp3BufferBytes)
                  : api->encodeBufferInterleaved(encoder, pcm, frames, mp3Buffer.data(), kMp3BufferBytes);
  if (bytes >= 0 && writeOutput(bytes)) return true;
  // Logged once per recording, or a full disk would add a line for every block.
  if (!writeErrorLogged) {
    QVLOG("lame: output file write error");
    writeErrorLogged = true;
  }
  return false;
}

bool QVEncoderLame::writeOutput(int bytes) {
  // No output is a success: LAME may keep samples until a later call, and the first-output state
  // must wait for real bytes.
  if (bytes <= 0) return true;
  int64_t written = file.write(mp3Buffer.data(), bytes);
  bool ok = written == bytes;
  // Decided once, by the first non-empty output. If that write fails, later output may sit at the
  // start of the file, so the tag must not be placed there.
  if (firstOutput) {
    tagSlotWritten = ok;
    firstOutput = false;
  }
  if (ok) {
    bytesWritten += bytes;
  } else if (written > 0) {
    // `bytesWritten` counts complete writes only. With 1000 bytes stored and 300 of the next 400
    // written, the file is cut back to 1000.
    file.truncateTo(bytesWritten);
  }
  return ok;
}

void QVEncoderLame::close() {
  if (!opened) return;
  opened = false;
  // putSamples takes out full blocks, so what remains is normally shorter than one and fits the
  // block buffer.
  int rest = queue->getUsed() / frameBytes;
  if (rest > 0 && queue->getBlock(blockBuffer.data(), rest * frameBytes, 0) && encodeFrames(rest)) {
    framesEncoded += rest;
  }
  // The flush has to follow the last samples and precede the tag, which describes the finished
  // stream.
  int flushed = api->encodeFlush(encoder, mp3Buffer.data(), kMp3BufferBytes);
  if (flushed > 0 && !writeOutput(flushed)) QVLOG("lame: output file write error (flush)");
  writeTagFrame();
  endRecording();
}

void QVEncoderLame::writeTagFrame() {
  if (api->getLametagFrame == nullptr) return;
  size_t tagBytes = api->getLametagFrame(encoder, tagFrame, sizeof tagFrame);
  if (tagBytes == 0) return;
  // LAME returns the size it needs when the buffer is too small, and copies nothing, so there is
  // no tag to write.
  if (tagBytes > sizeof tagFrame) {
    QVLOG("lame: tag frame of %d bytes does not fit; '%s' keeps its empty first frame", int(tagBytes),
          pathUtf8.c_str());
    return;
  }
  // The tag takes the place of the empty frame the stream began with; when that frame never
  // reached the file, writing there would overwrite audio.
  if (!tagSlotWritten || bytesWritten < int64_t(tagBytes) || !file.writeAt(0, tagFrame, tagBytes)) {
    QVLOG("lame: output file write error (infotag)");
  }
}

void QVEncoderLame::endRecording() {
  // Only after the tag has been fetched, since that call still needs the handle.
  api->close(encoder);
  encoder = nullptr;
  file.finish();
  queue->clear();
  framesEncoded = 0;
}

float QVEncoderLame::getSeconds() {
  if (!opened || format.sampleRate <= 0) return 0.0f;
  // Queued samples are not counted, so the value moves in block steps: after 100000 frames at
  // 44100 Hz it is 2.0, with 11800 frames waiting. At 48000 Hz a step is 0.91875 seconds.
  return float(framesEncoded) / float(format.sampleRate);
}
