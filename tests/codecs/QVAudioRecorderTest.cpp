// The audio recorder, checked on what it leaves on disk: the bytes of WAV and AIFF files, the
// samples they decode back to, and the frames of MP3 files; fed from a thread marked as the
// audio thread, which must never allocate, lock or log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "codecs/QVAudioRecorder.h"
#include "codecs/QVDecoderAiff.h"
#include "codecs/QVDecoderWav.h"
#include "codecs/QVEncoderLame.h"
#include "common/RealtimeCheck.h"
#include "platform/system/PlatformThread.h"
#include "tests/codecs/Mp3Frames.h"
#include "tests/codecs/RecordingSignals.h"
#include "tests/support/TurkishLocale.h"

namespace {

bool lameInstalled() { return QVEncoderLame(101).isOk(); }

// Sample i of a recording: a ramp that never repeats within a test, in [-0.9, 0.9].
float rampSample(int64_t i) { return float((i * 7) % 60001 - 30000) / 30000.0f * 0.9f; }

std::vector<float> rampFrames(int64_t firstSample, int frames, int channels) {
  std::vector<float> v(size_t(frames) * size_t(channels));
  for (size_t i = 0; i < v.size(); ++i) v[i] = rampSample(firstSample + int64_t(i));
  return v;
}

// The 16-bit samples of a WAV or AIFF recording, in host order, read through the codecs'
// own readers. Empty when the file does not open.
std::vector<int16_t> decodePcm(std::string const& path, int* channels) {
  std::unique_ptr<QVPcmCodec> reader;
  if (QVString::fromUtf8(path).endsWithNoCase("wav")) {
    reader = std::make_unique<QVDecoderWav>(1);
  } else {
    reader = std::make_unique<QVDecoderAiff>(1);
  }
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  if (!reader->open(&request) || request.format.bitsPerSample != 16) return {};
  *channels = request.format.channels;
  std::vector<int16_t> pcm(size_t(request.format.frames) * size_t(*channels));
  int got = reader->getSamples(reinterpret_cast<char*>(pcm.data()), request.format.frames, 0);
  pcm.resize(size_t(got) * size_t(*channels));
  if (reader->getNeedEndianConversion()) {
    for (int16_t& s : pcm) s = int16_t(uint16_t(s) << 8 | uint16_t(s) >> 8);
  }
  reader->close();
  return pcm;
}

}  // namespace

TEST(QVAudioRecorderTest, TheNameChoosesTheFileType) {
  bool mp3 = lameInstalled();
  struct Case {
    char const* name;
    bool recorded;
    char const* magic;  // the file's first four bytes
  } const cases[] = {
      {"take.WAV", true, "RIFF"},   {"take.aif", true, "FORM"},
      {"take.aiff", true, "FORM"},  {"take.mp3", mp3, nullptr},
      {"take.ogg", false, nullptr}, {"take.flac", false, nullptr},
      {"take", false, nullptr},     {"no-such-folder/take.wav", false, nullptr},
      {"TAKE.AIF", true, "FORM"},   {"TAKE.AIFF", true, "FORM"},
  };
  // Under a Turkish locale too, whose case rules turn 'I' into a dotless 'ı'.
  TurkishLocale turkish;
  EXPECT_TRUE(turkish.active()) << "scripts/install-deps generates tr_TR.UTF-8";
  for (Case const& c : cases) {
    TempDir dir;
    QVAudioRecorder recorder(1, 0);
    std::string path = dir.file(c.name);
    EXPECT_EQ(recorder.open(QVString::fromUtf8(path)), c.recorded) << c.name;
    recorder.close();
    EXPECT_EQ(std::filesystem::exists(path), c.recorded) << c.name;
    if (c.magic != nullptr) {
      EXPECT_EQ(readFileText(path).substr(0, 4), c.magic) << c.name;
    }
  }
}

TEST(QVAudioRecorderTest, WithoutTheEncoderLibraryMp3IsRefused) {
  TempDir dir;
  QVAudioRecorder recorder(1, 0, {});  // no place to look for the library
  EXPECT_FALSE(recorder.open(QVString::fromUtf8(dir.file("take.mp3"))));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_TRUE(recorder.open(QVString::fromUtf8(dir.file("take.wav"))));  // the others still work
  recorder.close();
}

TEST(QVAudioRecorderTest, SamplesAreScaledLimitedAndStoredInTheFilesByteOrder) {
  std::vector<float> in = {1.0f, 1.2f, -1.5f, 0.99999f, -0.99999f, 0.5f, 0.0f, NAN};
  std::vector<int16_t> expected = {30000, 32767, -32768, 29999, -29999, 15000, 0, 0};
  struct Case {
    char const* name;
    size_t dataOffset;
    bool bigEndian;
  } const cases[] = {{"take.wav", 44, false}, {"take.aif", 54, true}};
  for (Case const& c : cases) {
    TempDir dir;
    QVAudioRecorder recorder(0, 0);
    ASSERT_TRUE(recorder.open(QVString::fromUtf8(dir.file(c.name))));
    EXPECT_EQ(recorder.putSamples(in.data(), int(in.size() / 2)), int(in.size() / 2));
    recorder.close();
    Bytes b = readBytes(dir.file(c.name));
    ASSERT_EQ(b.size(), c.dataOffset + in.size() * 2) << c.name;
    for (size_t i = 0; i < expected.size(); ++i) {
      unsigned char hi = b[c.dataOffset + 2 * i + (c.bigEndian ? 0 : 1)];
      unsigned char lo = b[c.dataOffset + 2 * i + (c.bigEndian ? 1 : 0)];
      EXPECT_EQ(int16_t(hi << 8 | lo), expected[i]) << c.name << " sample " << i;
    }
  }
}

TEST(QVAudioRecorderTest, ClosingRightAfterOpeningLeavesAValidEmptyFile) {
  struct Case {
    char const* name;
    int mono;
    size_t channelsOffset;
    Bytes channelsField;
    size_t sizeOffset;
    Bytes sizeField;  // RIFF size 36, or AIFF form size 46
  } const cases[] = {
      {"stereo.wav", 0, 22, {2, 0}, 4, {36, 0, 0, 0}},
      {"mono.wav", 1, 22, {1, 0}, 4, {36, 0, 0, 0}},
      {"stereo.aif", 0, 20, {0, 2}, 4, {0, 0, 0, 46}},
      {"mono.aiff", 1, 20, {0, 1}, 4, {0, 0, 0, 46}},
  };
  for (Case const& c : cases) {
    TempDir dir;
    QVAudioRecorder recorder(1, c.mono);
    ASSERT_TRUE(recorder.open(QVString::fromUtf8(dir.file(c.name))));
    recorder.close();
    Bytes b = readBytes(dir.file(c.name));
    ASSERT_GE(b.size(), 44u) << c.name;
    EXPECT_EQ(Bytes(b.begin() + long(c.channelsOffset), b.begin() + long(c.channelsOffset + 2)), c.channelsField)
        << c.name;
    EXPECT_EQ(Bytes(b.begin() + long(c.sizeOffset), b.begin() + long(c.sizeOffset + 4)), c.sizeField) << c.name;
    int channels = 0;
    EXPECT_TRUE(decodePcm(dir.file(c.name), &channels).empty()) << c.name;
    EXPECT_EQ(channels, c.mono ? 1 : 2) << c.name;
  }
}

// A feeder thread, marked as the audio thread and scheduled as it is (at real-time priority
// where the system grants it), records known audio in uneven blocks paced by the clock at real
// time, the rate the recorder is built for: its ring lets the writer be kept from running for
// most of a second at that rate, and for proportionally less at any faster one. The recording
// is closed the moment the last block is in, so whatever the worker has not drained yet must
// still reach the file.
TEST(QVAudioRecorderTest, AFedRecordingKeepsEveryFrameToTheEnd) {
  int const blockSizes[] = {64, 512, 1024, 333};
  struct Case {
    char const* name;
    int mono;
    int frames;
  } const cases[] = {
      {"take.wav", 0, 66150}, {"take.aif", 0, 66150},  {"mono.wav", 1, 40000},
      {"take.mp3", 0, 66150}, {"again.mp3", 0, 30000},
  };
  bool mp3 = lameInstalled();
  TempDir dir;
  QVAudioRecorder stereo(1, 0);
  QVAudioRecorder mono(1, 1);
  for (Case const& c : cases) {
    std::string path = dir.file(c.name);
    bool isMp3 = QVString(c.name).endsWith("mp3");
    if (isMp3 && !mp3) continue;
    SCOPED_TRACE(c.name);
    int const channels = c.mono ? 1 : 2;
    QVAudioRecorder& recorder = c.mono ? mono : stereo;
    std::vector<float> audio = rampFrames(0, c.frames, channels);
    std::atomic<int> refused{0};
    uint64_t violations = 0;
    // The source is running before the recording opens, as the audio thread is: a quarter
    // second without audio after the open is reported as the source stopping, and starting a
    // thread can take that long under a sanitizer on a loaded machine.
    std::atomic<bool> opened{false};
    std::thread feeder([&] {
      rtcheck::resetViolations();
      while (!opened.load()) std::this_thread::yield();
      // Only now: spinning at real-time priority would keep the opening thread off its core.
      platform::requestRealtimeScheduling(pthread_self());
      auto const start = std::chrono::steady_clock::now();
      int done = 0;
      for (int block = 0; done < c.frames; ++block) {
        int n = std::min(blockSizes[block % 4], c.frames - done);
        {
          rtcheck::ScopedAudioCallback audioThread;
          if (recorder.putSamples(audio.data() + size_t(done) * size_t(channels), n) != n) ++refused;
        }
        done += n;
        // As a device clocks its callback: a late wake-up is made up by the blocks after it.
        int64_t const dueUs = int64_t(done) * 1000000 / QVAudioRecorder::kSampleRate;
        std::this_thread::sleep_until(start + std::chrono::microseconds(dueUs));
      }
      violations = rtcheck::violationCount();
    });
    bool const isOpen = recorder.open(QVString::fromUtf8(path));
    opened.store(true);
    feeder.join();
    ASSERT_TRUE(isOpen);
    // The worker drains every 250 ms; on a loaded machine give it time to write something.
    for (int wait = 0; wait < 200 && recorder.getSeconds() <= 0.0f; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(recorder.getSeconds(), 0.0f);
    recorder.close();
    EXPECT_EQ(violations, 0u) << rtcheck::lastViolation();
    EXPECT_EQ(refused.load(), 0);

    if (isMp3) {
      Mp3Stream s = readMp3Stream(readBytes(path));
      EXPECT_TRUE(s.wholeFile);
      EXPECT_EQ(s.tagId, "Xing");
      EXPECT_EQ(s.playedSamples(), c.frames);
      continue;
    }
    int decodedChannels = 0;
    std::vector<int16_t> pcm = decodePcm(path, &decodedChannels);
    ASSERT_EQ(decodedChannels, channels);
    ASSERT_EQ(pcm.size(), audio.size());
    for (size_t i = 0; i < pcm.size(); ++i) {
      ASSERT_EQ(pcm[i], QVAudioRecorder::convertSample(audio[i])) << "sample " << i;
    }
  }
}

// The worker's interval is a minute here, so only the audio's own wake-up can drain within the
// test: three times what the ring holds arrives in half-second bursts, each as fast as the
// producer can put it, and all but less than the wake-up mark must reach the file before the
// next burst comes; the close writes the rest.
TEST(QVAudioRecorderTest, FillingTheRingWakesTheWriterBeforeItsInterval) {
  int const burstFrames = QVAudioRecorder::kSampleRate / 2;
  int const bursts = 6;
  TempDir dir;
  std::string const path = dir.file("bursts.wav");
  QVAudioRecorder recorder(1, 0, QVEncoderLame::defaultLibraryPaths(), 60000);
  ASSERT_TRUE(recorder.open(QVString::fromUtf8(path)));
  std::vector<float> audio = rampFrames(0, burstFrames * bursts, 2);
  rtcheck::resetViolations();
  for (int b = 0; b < bursts; ++b) {
    {
      rtcheck::ScopedAudioCallback audioThread;
      for (int done = 0; done < burstFrames; done += 512) {
        int const n = std::min(512, burstFrames - done);
        ASSERT_EQ(recorder.putSamples(audio.data() + size_t(b * burstFrames + done) * 2, n), n) << "burst " << b;
      }
    }
    int64_t const due = int64_t(b + 1) * burstFrames - QVAudioRecorder::kWakeBytes / 4;
    auto const drained = [&] {
      return std::lround(double(recorder.getSeconds()) * QVAudioRecorder::kSampleRate) > due;
    };
    for (int wait = 0; wait < 1000 && !drained(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(drained()) << "burst " << b << " was not drained";
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  recorder.close();
  int channels = 0;
  std::vector<int16_t> pcm = decodePcm(path, &channels);
  ASSERT_EQ(pcm.size(), audio.size());
  for (size_t i = 0; i < pcm.size(); i += 101) ASSERT_EQ(pcm[i], QVAudioRecorder::convertSample(audio[i])) << i;
}

// A child process records in real time and is killed with SIGKILL once half a second has
// been drained to disk: the file under its name decodes to at least every drained frame.
TEST(QVAudioRecorderTest, AKilledRecordingPlaysUpToItsLastDrain) {
  for (char const* name : {"take.wav", "take.aif"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    std::string const path = dir.file(name);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      QVAudioRecorder recorder(1, 0);
      if (!recorder.open(QVString::fromUtf8(path))) _exit(2);
      constexpr int kBlockFrames = 441;
      bool reported = false;
      for (int64_t fed = 0;; fed += kBlockFrames) {
        std::vector<float> block = rampFrames(fed * 2, kBlockFrames, 2);
        recorder.putSamples(block.data(), kBlockFrames);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int64_t drained = int64_t(std::lround(double(recorder.getSeconds()) * QVAudioRecorder::kSampleRate));
        if (!reported && drained >= QVAudioRecorder::kSampleRate / 2) {
          reported = write(report[1], &drained, sizeof drained) == ssize_t(sizeof drained);
        }
      }
    }
    close(report[1]);
    int64_t drained = 0;
    ssize_t got = read(report[0], &drained, sizeof drained);
    close(report[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, ssize_t(sizeof drained)) << "the child recorded nothing";
    ASSERT_TRUE(WIFSIGNALED(status));

    int channels = 0;
    std::vector<int16_t> pcm = decodePcm(path, &channels);
    ASSERT_EQ(channels, 2);
    ASSERT_GE(int64_t(pcm.size()) / 2, drained);
    for (size_t i = 0; i < size_t(drained) * 2; ++i) {
      ASSERT_EQ(pcm[i], QVAudioRecorder::convertSample(rampSample(int64_t(i)))) << "sample " << i;
    }
  }
}

TEST(QVAudioRecorderTest, ABlockLargerThanTheBuffersIsWrittenWhole) {
  TempDir dir;
  int const frames = 100000;  // more than twice the conversion buffer
  std::vector<float> audio = rampFrames(0, frames, 2);
  QVAudioRecorder recorder(0, 0);
  ASSERT_TRUE(recorder.open(QVString::fromUtf8(dir.file("long.wav"))));
  EXPECT_EQ(recorder.putSamples(audio.data(), frames), frames);
  recorder.close();
  int channels = 0;
  std::vector<int16_t> pcm = decodePcm(dir.file("long.wav"), &channels);
  ASSERT_EQ(pcm.size(), audio.size());
  for (size_t i = 0; i < pcm.size(); i += 997) EXPECT_EQ(pcm[i], QVAudioRecorder::convertSample(audio[i])) << i;
}

TEST(QVAudioRecorderTest, DroppedAudioAndSilenceFromTheSourceAreReported) {
  TempDir dir;
  CapturedLog log(dir);
  {
    // Two seconds in one call: the queue holds one, and the worker is woken only once the
    // call has returned.
    QVAudioRecorder recorder(1, 0);
    ASSERT_TRUE(recorder.open(QVString::fromUtf8(dir.file("over.wav"))));
    std::vector<float> audio = rampFrames(0, 88200, 2);
    EXPECT_EQ(recorder.putSamples(audio.data(), 88200), 0);
    // Once the first second is on disk a block fits again: it is recorded, for the recording
    // goes on, but the error stays latched.
    for (int wait = 0; wait < 2000 && recorder.getSeconds() < 1.0f; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(recorder.putSamples(audio.data(), 64), 0);
    recorder.close();
    int channels = 0;
    // The first second, and the block.
    EXPECT_EQ(decodePcm(dir.file("over.wav"), &channels).size(), 88200u + 128u);
  }
  EXPECT_EQ(log.count("the disk did not keep up and audio was dropped"), 1u) << log.text();
  {
    // No audio for a whole drain interval.
    QVAudioRecorder recorder(1, 0);
    ASSERT_TRUE(recorder.open(QVString::fromUtf8(dir.file("quiet.wav"))));
    std::vector<float> audio = rampFrames(0, 64, 2);
    EXPECT_EQ(recorder.putSamples(audio.data(), 64), 64);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // several drain intervals
    EXPECT_EQ(recorder.putSamples(audio.data(), 64), 0);
    recorder.close();
    // The next recording starts clean.
    ASSERT_TRUE(recorder.open(QVString::fromUtf8(dir.file("next.wav"))));
    EXPECT_EQ(recorder.putSamples(audio.data(), 64), 64);
    recorder.close();
  }
}

// The disk fills during a recording: the error is latched and reported, and the file keeps
// what fit, complete with true sizes.
TEST(QVAudioRecorderTest, ADiskThatFillsLatchesTheErrorAndLeavesAValidFile) {
  bool mp3 = lameInstalled();
  for (char const* name : {"full.wav", "full.mp3"}) {
    if (QVString(name).endsWith("mp3") && !mp3) continue;
    SCOPED_TRACE(name);
    TempDir dir;
    std::string path = dir.file(name);
    QVAudioRecorder recorder(1, 0);
    ASSERT_TRUE(recorder.open(QVString::fromUtf8(path)));
    bool latched = false;
    {
      FileSizeLimit limit(30000);
      ASSERT_TRUE(limit.ok());
      std::vector<float> audio = rampFrames(0, 4410, 2);
      for (int block = 0; block < 60 && !latched; ++block) {
        latched = recorder.putSamples(audio.data(), 4410) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      recorder.close();
    }
    EXPECT_TRUE(latched);
    Bytes b = readBytes(path);
    if (QVString(name).endsWith("mp3")) {
      Mp3Stream s = readMp3Stream(b);
      EXPECT_TRUE(s.wholeFile);
      EXPECT_GT(s.audioFrames(), 0u);
      continue;
    }
    ASSERT_GT(b.size(), 44u);
    uint32_t dataBytes = uint32_t(b[40] | b[41] << 8 | b[42] << 16 | b[43] << 24);
    uint32_t riffBytes = uint32_t(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24);
    EXPECT_EQ(b.size(), 44u + dataBytes);
    EXPECT_EQ(riffBytes, dataBytes + 36);
    EXPECT_EQ(dataBytes % 4, 0u);
  }
}

TEST(QVAudioRecorderTest, OneRecordingAtATime) {
  TempDir dir;
  QVAudioRecorder recorder(1, 0);
  EXPECT_EQ(recorder.putSamples(rampFrames(0, 64, 2).data(), 64), 0);  // not recording
  EXPECT_FLOAT_EQ(recorder.getSeconds(), 0.0f);
  ASSERT_TRUE(recorder.open(QVString::fromUtf8(dir.file("first.wav"))));
  EXPECT_FALSE(recorder.open(QVString::fromUtf8(dir.file("second.wav"))));
  EXPECT_EQ(recorder.getFilename().toStdString(), dir.file("first.wav"));
  recorder.close();
  EXPECT_FALSE(std::filesystem::exists(dir.file("second.wav")));
}
