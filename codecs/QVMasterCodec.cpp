#include "codecs/QVMasterCodec.h"

#include <algorithm>
#include <cstring>

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "dsp/base/SampleFormats.h"
#include "dsp/base/WindowsAndResampling.h"

namespace {

constexpr float k16BitToFloat = 3.0518e-5f;
constexpr float k8BitToFloat = 0.0078125f;

bool startsWith(QVString const& text, char const* prefix) {
  QVString p(prefix);
  return text.left(p.len()) == p;
}

// Names of sources that are not files: they skip the existence test.
bool isSpecialSourceName(QVString const& path) {
  return startsWith(path, "pulselocker://song/") || startsWith(path, "ipod-library://item/");
}

// The buffers hold a whole read at the source's rate and channel count. A damaged header's
// gigahertz rate or thousands of channels would make every read allocate and convert hundreds
// of megabytes (or overflow the counts), where no real recording goes beyond these.
// Below 8000 Hz no music is recorded; such a rate is a damaged header, and the upsampling
// ratio would turn every read into many times its size.
constexpr int kMinSourceRate = 8000;
constexpr int kMaxSourceRate = 768000;
constexpr int kMaxSourceChannels = 64;

bool isConvertibleFormat(TDSPAudioFormat const& f) {
  return f.sampleRate >= kMinSourceRate && f.sampleRate <= kMaxSourceRate && f.channels > 0 && f.channels <= kMaxSourceChannels &&
         f.bitsPerSample > 0 && f.bitsPerSample <= 32;
}

// Raw samples to float in place. The float slots are wider than the stored samples, so the
// walk goes from the last sample to the first.
void convertToFloat(char* bytes, int count, int bits) {
  auto* out = reinterpret_cast<float*>(bytes);
  switch (bits) {
    case 24:
      for (int i = count - 1; i >= 0; --i) {
        myInt24 v;
        std::memcpy(&v, bytes + 3 * i, 3);
        out[i] = Int24ToFloat(v);
      }
      break;
    case 16:
      for (int i = count - 1; i >= 0; --i) {
        int16_t v;
        std::memcpy(&v, bytes + 2 * i, 2);
        out[i] = float(v) * k16BitToFloat;
      }
      break;
    case 8:
      for (int i = count - 1; i >= 0; --i) {
        out[i] = float(int(static_cast<unsigned char>(bytes[i])) - 128) * k8BitToFloat;
      }
      break;
    default:
      break;  // already 32-bit float
  }
}

// Interleaved frames from `from` to `to` channels in place: fewer keep each frame's first
// channels; more repeat the last source channel (a mono source fills both sides).
// `count` 16-bit samples from `bytes` to floats in `out`, forwards, in vector code.
void shortsToFloats(const char* __restrict bytes, int count, float* __restrict out) {
  for (int i = 0; i < count; ++i) {
    int16_t v;
    std::memcpy(&v, bytes + 2 * i, 2);
    out[i] = float(v) * k16BitToFloat;
  }
}

void mapChannels(float* v, int frames, int from, int to) {
  if (from == to) return;
  if (to < from) {
    for (int f = 0; f < frames; ++f) {
      for (int c = 0; c < to; ++c) v[f * to + c] = v[f * from + c];
    }
    return;
  }
  for (int f = frames - 1; f >= 0; --f) {
    float last = v[f * from + from - 1];
    for (int c = to - 1; c >= 0; --c) v[f * to + c] = c < from ? v[f * from + c] : last;
  }
}

short floatToShort(float v) {
  float scaled = std::clamp(v * 32767.0f, -32768.0f, 32767.0f);
  return short(scaled >= 0.0f ? scaled + 0.5f : scaled - 0.5f);
}

}  // namespace

QVCriticalSection& ReadSession() {
  // Never destroyed: a player thread may still be closing its codec while the process exits.
  static QVCriticalSection* session = new QVCriticalSection();
  return *session;
}

QVMasterCodec::QVMasterCodec(int playerId) : QVMasterCodec(playerId, defaultCodecMakers()) {}

QVMasterCodec::QVMasterCodec(int playerId, QVCodecMakers const& makers) { addAllCodecs(playerId, makers); }

QVMasterCodec::~QVMasterCodec() { close(); }

void QVMasterCodec::addAllCodecs(int playerId, QVCodecMakers const& makers) {
  if (playerId < kVideoPlayerLimit && makers.video) addCodec(makers.video(playerId));
  if (makers.audio) addCodec(makers.audio(playerId));
}

void QVMasterCodec::addCodec(std::unique_ptr<QVCodecBase> codec) {
  if (isOpen() || codecCount >= kMaxCodecs) return;
  codecs[codecCount++] = std::move(codec);
}

QVCodecBase* QVMasterCodec::getCodec(int index) const {
  return index >= 0 && index < codecCount ? codecs[index].get() : nullptr;
}

bool QVMasterCodec::openFileOrStream(QVCodecBase::OpenStruct* request, int maxFramesWanted) {
  if (isOpen() || request == nullptr) return false;
  QVString& path = request->path;
  // Plain paths name regular files only: a FIFO would hold the deck's load until a writer
  // came (an archive's name included), a device such as /dev/zero would be read without end.
  if (!isSpecialSourceName(path) && !request->forWriting && request->stream == nullptr &&
      !path.endsWith("$") && !IsRegularFile(path.toStdString().c_str())) {
    return false;
  }
  if (path.endsWithAsciiNoCase(".mpe") || path.endsWithAsciiNoCase(".m3e")) path = QVString("kv:/") + path;
  if (request->stream == nullptr && !rewriteKaraokeNames(path)) return false;

  wantedFormat = request->format;
  fileFormat = request->format;
  if (wantedFormat.sampleRate <= 0 || wantedFormat.channels <= 0) {
    QVLOG("error - cannot deliver %d Hz with %d channels", wantedFormat.sampleRate, wantedFormat.channels);
    removeExtractedFiles();
    return false;
  }

  for (int i = 0; i < codecCount; ++i) {
    if (codecs[i] != nullptr) codecs[i]->beforeOpen(*request);
  }
  {
    QVExclusiveLock lock(ReadSession());
    for (int i = 0; i < codecCount; ++i) {
      QVCodecBase* codec = codecs[i].get();
      if (codec == nullptr || (request->stream != nullptr && !codec->canOpenStream())) continue;
      request->format = wantedFormat;
      if (!codec->open(request)) continue;
      TDSPAudioFormat got = request->format;
      if (!isConvertibleFormat(got)) {
        // Zero rates or channels would size the buffers at nothing and divide by zero; absurd
        // ones would size them beyond any real recording.
        QVLOG("error - codec '%s' reported %d Hz, %d channels, %d bits: refused", codec->getCodecName(),
              got.sampleRate, got.channels, got.bitsPerSample);
        codec->close();
        continue;
      }
      fileFormat = got;
      request->format = wantedFormat;
      request->format.frames = CalculateDestinationSamples(got.sampleRate, got.frames, wantedFormat.sampleRate);

      maxFrames = std::max(maxFramesWanted, 0);
      int sourceFrames = CalculateDestinationSamples(wantedFormat.sampleRate, maxFrames, got.sampleRate);
      // One frame more than the largest read: the resampler may look one frame ahead.
      rawBuffer.assign(size_t(sourceFrames + 1) * size_t(std::max(got.channels, wantedFormat.channels)), 0.0f);
      floatBuffer.assign(size_t(maxFrames + 1) * size_t(wantedFormat.channels), 0.0f);
      currentCodec = i;
      return true;
    }
    request->format = wantedFormat;
  }
  QVLOG("no suitable codec found");
  removeExtractedFiles();
  return false;
}

bool QVMasterCodec::rewriteKaraokeNames(QVString& path) {
  // An .mp3 or .wav with a same-named CD+G file beside it plays as a karaoke pair.
  for (char const* audio : {"mp3", "wav"}) {
    if (!path.endsWithAsciiNoCase(audio)) continue;
    QVString cdg = path.getPathAndName() + QVString(".cdg");
    if (IsRegularFile(cdg.toStdString().c_str())) path = cdg;
  }
  if (!path.endsWithAsciiNoCase("zip")) return true;

  // A karaoke archive: its pair is taken out into a private folder inside the samples folder.
  std::string archive = path.toStdString();
  QVString samples = GetSamplesDir();
  if (samples.isEmpty()) {
    QVLOG("error - no samples folder to extract karaoke archive '%s' into", archive.c_str());
    return false;
  }
  if (!extractKaraokeArchive(path, samples, extraction)) {
    QVLOG("error - could not extract karaoke archive '%s'", archive.c_str());
    return false;
  }
  if (extraction.cdgPath.isEmpty()) {
    QVLOG("error - karaoke archive '%s' holds no CD+G graphics", archive.c_str());
    removeKaraokeExtraction(extraction);
    return false;
  }
  path = extraction.cdgPath;
  extractedPath = path;
  return true;
}

void QVMasterCodec::removeExtractedFiles() {
  removeKaraokeExtraction(extraction);
  extractedPath = QVString();
}

int QVMasterCodec::getSamples(float* dst, int frames, int startFrame) {
  if (dst == nullptr || frames < kMinReadFrames || startFrame < 0 || !isOpen()) return 0;
  return readFloat(dst, std::min(frames, maxFrames), startFrame);
}

int QVMasterCodec::readFloat(float* dst, int frames, int startFrame) {
  int const fileRate = fileFormat.sampleRate;
  int const wantedRate = wantedFormat.sampleRate;
  int const fileChannels = fileFormat.channels;
  int const wantedChannels = wantedFormat.channels;
  int const sourceFrames = CalculateDestinationSamples(wantedRate, frames, fileRate);
  int const sourceStart = CalculateDestinationSamples(wantedRate, startFrame, fileRate);
  QVCodecBase* codec = codecs[currentCodec].get();

  QVExclusiveLock lock(ReadSession());
  char* bytes = reinterpret_cast<char*>(rawBuffer.data());
  int got = sourceFrames > 0 ? std::clamp(codec->getSamples(bytes, sourceFrames, sourceStart), 0, sourceFrames) : 0;
  int const samples = sourceFrames * fileChannels;
  if (codec->getNeedEndianConversion()) ReverseEndianInplace(bytes, samples, fileFormat.bitsPerSample);
  if (fileRate == wantedRate && fileChannels == wantedChannels && fileFormat.bitsPerSample == 16) {
    // The usual case: the codec's 16-bit samples straight into the caller's block.
    shortsToFloats(bytes, got * fileChannels, dst);
    std::fill_n(dst + size_t(got) * size_t(fileChannels), size_t(samples - got * fileChannels), 0.0f);
    return got;
  }
  convertToFloat(bytes, samples, fileFormat.bitsPerSample);
  // What the codec did not deliver is silence; zero bytes would read as full scale for 8 bits.
  std::fill(rawBuffer.begin() + got * fileChannels, rawBuffer.begin() + samples, 0.0f);
  mapChannels(rawBuffer.data(), sourceFrames, fileChannels, wantedChannels);
  if (fileRate == wantedRate) {
    std::copy_n(rawBuffer.data(), size_t(frames) * size_t(wantedChannels), dst);
  } else if (sourceFrames >= 1) {
    ResampleFloatSamples(rawBuffer.data(), sourceFrames, dst, frames, wantedChannels);
  } else {
    std::fill_n(dst, size_t(frames) * size_t(wantedChannels), 0.0f);
  }
  return std::min(frames, CalculateDestinationSamples(fileRate, got, wantedRate));
}

int QVMasterCodec::getSamplesShort(short* dst, int frames, int startFrame) {
  if (dst == nullptr || frames < kMinReadFrames || startFrame < 0 || !isOpen()) return 0;
  frames = std::min(frames, maxFrames);
  QVCodecBase* codec = codecs[currentCodec].get();
  if (fileFormat.sampleRate == wantedFormat.sampleRate && fileFormat.bitsPerSample == 16 &&
      fileFormat.channels == wantedFormat.channels) {
    // The deck's usual case: straight from the codec into the caller's block.
    int got = std::clamp(codec->getSamples(reinterpret_cast<char*>(dst), frames, startFrame), 0, frames);
    if (codec->getNeedEndianConversion()) ReverseEndianInplace(reinterpret_cast<char*>(dst), got * fileFormat.channels, 16);
    return got;
  }
  int got = readFloat(floatBuffer.data(), frames, startFrame);
  size_t const samples = size_t(frames) * size_t(wantedFormat.channels);
  for (size_t i = 0; i < samples; ++i) dst[i] = floatToShort(floatBuffer[i]);
  return got;
}

void QVMasterCodec::announceSeekToSample(int sample, bool flag) {
  if (isOpen()) codecs[currentCodec]->announceSeekToSample(sample, flag);
}

void QVMasterCodec::close() {
  if (!isOpen()) return;
  QVCodecBase* codec = codecs[currentCodec].get();
  {
    QVExclusiveLock lock(ReadSession());
    codec->close();
    currentCodec = -1;
    std::vector<float>().swap(rawBuffer);
    std::vector<float>().swap(floatBuffer);
  }
  codec->afterClose();
  removeExtractedFiles();
}
