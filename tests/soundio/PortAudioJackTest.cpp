// PortAudio through a real JACK server: the test starts its own dummy-driver server under a
// private name (48000 Hz, 512-frame periods, paced by the server's clock) and stops it after.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/RealtimeCheck.h"
#include "platform/audio/null_device.h"
#include "soundio/CADevices.h"
#include "soundio/CCAoutput.h"

// Plays through a jackd child process found by way of the device scan. The server has to accept
// clients and its name has to be in the environment before the scan runs. The output is then
// opened at 44100 Hz on a device that runs at 48000 Hz, and the silent callback counts its calls
// in a shared atomic, from which the test works out the callback rate.
extern char** environ;

namespace {

class JackServer {
 public:
  explicit JackServer(std::string name) : name_(std::move(name)) {
    std::string const jackd = "/usr/bin/jackd";
    // Without an executable jackd, pid_ stays -1 and started() returns false, which the test turns
    // into a skip.
    if (access(jackd.c_str(), X_OK) != 0) return;
    // What follows "-d dummy" is read by the driver, not the server.
    char const* argv[] = {"jackd", "--no-realtime", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p", "512",
                          "-C",    "2",             "-P", "2",           nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawn returns an error number and may leave the pid unspecified on failure, so pid_ is
    // put back to -1.
    if (posix_spawn(&pid_, jackd.c_str(), &quiet, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&quiet);
  }
  ~JackServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Polls up to 300 times, 10 ms apart, which gives the server about 3 seconds to shut down in
    // order.
    for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }
  // Waits until clients can connect, through the server's own wait tool.
  bool waitReady() const {
    // The tool gives up after 10 seconds with a nonzero status, which becomes false here.
    std::string command = "/usr/bin/jack_wait -s '" + name_ + "' -w -t 10 >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
};

std::atomic<int> gOutputCalls{0};

int countOutput(float* samples, int frames, int channels, void*) {
  for (int i = 0; i < frames * channels; ++i) samples[i] = 0.0f;
  // Relaxed order is enough because the count publishes no other data.
  gOutputCalls.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

int ignoreInput(float*, int, int, void*) { return 0; }

TEST(PortAudioJackTest, DeliversPacedCallbacksThroughTheRateStretch) {
  // The process id keeps test runs at the same time from sharing a server.
  std::string name = "velmorant-test-" + std::to_string(getpid());
  JackServer server(name);
  if (!server.started()) GTEST_SKIP() << "jackd is not installed";
  ASSERT_TRUE(server.waitReady()) << "the JACK server did not come up";
  // The JACK client library takes its server name from this variable, so it is set before the scan
  // connects.
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  platform::NullAudioBackend::instance().setEnabled(false);

  testing::internal::CaptureStdout();
  scanAudioDevices();
  int jack = -1;
  for (int i = 0; i < CA_DEVs; ++i)
    if (std::string(CA_DEVICE[i].maker).find("JACK") != std::string::npos) jack = i;
  std::string scan = testing::internal::GetCapturedStdout();
  ASSERT_GE(jack, 0) << scan;
  EXPECT_TRUE(CA_DEVICE[jack].canSample48000);
  EXPECT_FALSE(CA_DEVICE[jack].canSample44100) << "a JACK server takes only its own rate";

  rtcheck::resetViolations();
  unsigned in = 0, out = 0;
  testing::internal::CaptureStdout();
  auto device = std::make_unique<CCAoutput>(jack, -1, 44100, in, out, &ignoreInput, &countOutput, 512, nullptr);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("error -- can't set the samplerate for OUTPUT (is 48000Hz and should've been 44100Hz)\n"),
            std::string::npos)
      << printed;
  ASSERT_TRUE(device->isPlaying()) << printed;
  EXPECT_DOUBLE_EQ(device->outputRate(), 48000.0);

  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // settle
  int before = gOutputCalls.load();
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  int calls = gOutputCalls.load() - before;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The device closes before the table is freed, while the server, declared earlier, is still
  // running.
  device.reset();
  freeScanAudioDevices();

  // 48000 / 512 = 93.75 periods a second. The dummy driver runs without real-time priority,
  // so a loaded two-core machine can make it skip periods; an unpaced device would deliver
  // thousands a second, which is what this guards against.
  double perSecond = calls / seconds;
  // At 93.75 a second, 2 seconds give about 187 calls; the limits accept roughly 120 to 220.
  EXPECT_GE(perSecond, 60.0);
  EXPECT_LE(perSecond, 110.0);
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
}

}  // namespace
