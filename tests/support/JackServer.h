// A private JACK server for one test: the dummy driver (no sound card) under a name of the
// test's own, paced by the server's clock, stopped when the object goes. started() is false
// when jackd is not installed; the test then skips.
//
// The server runs real-time, as JACK does on a sound card (jackd's default): its cycle and its
// clients' process threads (the application's stream, the tests' recorders) are scheduled before
// every ordinary thread. Without it, a loaded machine shares the CPU out evenly, and a client
// woken for a cycle can wait longer than the period, so the audio the tests listen to comes late
// or not at all, which a sound card's server does not do. Where the system refuses real-time
// priority, jackd says so and runs those threads as ordinary ones.
//
// jackd's messages go to a file of the server's own, read out when the server does not come up
// (with its threads' stacks) or its test has failed, and removed with the object; while
// VELMORANT_JACKD_LOG names a file, they are added to that one instead.
//
// Servers of one user share JACK's memory registry, and two that start or stop at the same
// moment (tests run side by side under ctest -j) can leave one of them unreachable. So a
// server is only ever run while its test holds a lock shared by every test process of the
// user: the tests through JACK take turns, the others still run side by side.
//
// The registry holds a few servers only, and JACK frees the entry of a server that died
// without stopping only when a server of the same name starts. A test's name is therefore the
// same in every run (the turn makes that safe), and a server a test crashed is started once
// more and stopped cleanly when the object goes: otherwise every crash, and every test process
// killed with its server running, would keep an entry until no server could start at all.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "tests/support/ChildStacks.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"

class JackServer {
 public:
  explicit JackServer(std::string name, int rate = 48000, int periodFrames = 512)
      : name_(std::move(name)),
        rateText_(std::to_string(rate)),
        periodText_(std::to_string(periodFrames)),
        outputPath_(chooseOutputPath(name_)) {
    if (access(kJackd, X_OK) != 0) return;
    takeTurn();
    spawn();
  }
  ~JackServer() {
    if (crashed_ && pid_ <= 0) {
      spawn();
      waitReady();
    }
    if (testing::Test::HasFailure() && !told_) printOutput();
    stop();
    if (turnFd_ >= 0) close(turnFd_);  // closing gives the turn to the next test
    if (std::getenv("VELMORANT_JACKD_LOG") == nullptr) unlink(outputPath_.c_str());
  }
  JackServer(JackServer const&) = delete;
  JackServer& operator=(JackServer const&) = delete;

  bool started() const { return pid_ > 0; }
  // The server dies at once, as a crashed one does; startAgain brings one up under the same
  // name (call waitReady after it).
  void crash() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    crashed_ = true;
  }
  void startAgain() {
    if (pid_ <= 0) spawn();
  }
  std::string const& name() const { return name_; }
  // Waits until the server takes requests on its socket. Servers of one user that start at the
  // same moment (tests run side by side) share JACK's memory registry, and one may give up at
  // start: it is started again. The probe opens no JACK client: a client that comes and goes
  // while the application reconnects races libjack's own bookkeeping (a removal the application's
  // new client never hears of leaves it waking the next client to take that number, a client
  // that is gone), which is not what a test of the application asks about.
  //
  // A server still starting is waited for as long as it works: jackd's start faults in and locks
  // about 100 MB of shared memory (under a second of CPU on a quiet machine), and a crowded
  // 2-core machine can hand it that second over more than any fixed wait. One that has neither
  // run nor been ready to run for kIdleLimit is stuck, and is given up on.
  //
  // jackd waits about a second for a thread it starts to run. When a crowded machine runs the
  // thread later, jackd goes on without it, having freed what the thread then runs on: the
  // server takes requests for a moment and crashes (its message thread did so here, leaving a
  // test's first client with no server). A server that said so is started again.
  bool waitReady() {
    for (int attempt = 0; attempt < 3 && pid_ > 0; ++attempt) {
      if (takesRequests()) {
        if (!lostAThread()) return true;
        stop();
      } else {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) break;  // running, yet not answering
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200 * (attempt + 1) + getpid() % 100));
      spawn();
    }
    tellWhyNotReady();
    return false;
  }

 private:
  static constexpr char const* kJackd = "/usr/bin/jackd";

  static constexpr std::chrono::seconds kIdleLimit{10};
  static constexpr std::chrono::seconds kStartLimit{90};

  // True once the server's request socket accepts a connection; false when the server has
  // ended, has neither run nor waited for a CPU for kIdleLimit, or has not answered in kStartLimit.
  bool takesRequests() {
    std::string const path = "/dev/shm/jack_" + name_ + "_" + std::to_string(getuid()) + "_0";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    auto const start = std::chrono::steady_clock::now();
    auto lastWork = start;
    long long lastCpu = testsupport::cpuTicksOf(pid_);
    for (auto now = start; now - lastWork < kIdleLimit && now - start < kStartLimit;
         now = std::chrono::steady_clock::now()) {
      // Ready to run is not stuck: on a crowded machine a server can wait for a CPU for longer
      // than the idle limit.
      if (long long const cpu = testsupport::cpuTicksOf(pid_); cpu != lastCpu || testsupport::readyToRun(pid_))
        lastCpu = cpu, lastWork = now;
      siginfo_t ended{};  // looked at, not reaped: the caller reaps and starts it again
      if (waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid_)
        return false;
      int const probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      bool const accepted =
          probe >= 0 && connect(probe, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0;
      if (probe >= 0) close(probe);
      if (accepted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // True when this start's messages say a thread was given up on ("JackMessageBuffer::Create
  // cannot start thread", the driver's "Cannot start thread").
  bool lostAThread() const {
    std::string said = readFileText(outputPath_);
    said.erase(0, std::min(said.size(), outputStart_));
    std::transform(said.begin(), said.end(), said.begin(), [](unsigned char c) { return std::tolower(c); });
    return said.find("cannot start thread") != std::string::npos;
  }

  static std::string chooseOutputPath(std::string const& name) {
    char const* const chosen = std::getenv("VELMORANT_JACKD_LOG");
    if (chosen != nullptr) return chosen;
    return "/tmp/velmorant-jackd-" + std::to_string(getpid()) + "-" + name + ".log";
  }

  // What jackd said and where its threads stood, for a server that did not come up in a run
  // nobody watched.
  void tellWhyNotReady() {
    printOutput();
    if (pid_ <= 0) return;
    std::cerr << "jackd " << pid_ << ": " << testsupport::schedulingOf(pid_) << std::endl;
    testsupport::printThreadStacksOf(pid_, "jackd did not take requests on its socket");
  }

  void printOutput() {
    told_ = true;
    std::cerr << "jackd's messages (" << outputPath_ << "):\n" << readFileText(outputPath_) << std::endl;
  }

  void takeTurn() {
    std::string const path = "/tmp/velmorant-jack-tests-" + std::to_string(getuid()) + ".lock";
    turnFd_ = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (turnFd_ >= 0) flock(turnFd_, LOCK_EX);
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 300 && (ended = waitpid(pid_, &status, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Once reaped, its number is free for any process the machine starts next: only a server
    // still running is killed.
    if (ended == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  // JACK's metadata database, a Berkeley DB environment under /dev/shm, is removed by a server
  // that stops cleanly. One killed (the crash a test makes, a ctest timeout) leaves it behind, and
  // one killed while it held the environment's lock leaves that lock held for good: every later
  // server of the user then waits on it at start, on this machine until it restarts. So an
  // environment no living process has open is removed before a server starts, as the clean stop
  // would have done; one in use (a server of the user's own) is left alone.
  static void removeOrphanedMetadata() {
    std::filesystem::path const environment = "/dev/shm/jack_db-" + std::to_string(getuid());
    std::error_code ignored;
    if (!std::filesystem::exists(environment, ignored) || testsupport::anyProcessMaps(environment.string() + "/")) return;
    std::filesystem::remove_all(environment, ignored);
  }

  // The server dies with the test process (a sanitizer's abort, a ctest timeout): a server left
  // running under the test's name would answer the next run's test in its stead. The signal
  // comes when the thread that started the server ends; tests start theirs on their own thread.
  void spawn() {
    removeOrphanedMetadata();
    std::error_code noFileYet;
    outputStart_ = std::filesystem::file_size(outputPath_, noFileYet);
    if (noFileYet) outputStart_ = 0;
    char const* argv[] = {"jackd", "--realtime", "-n", name_.c_str(), "-d", "dummy", "-r", rateText_.c_str(),
                          "-p", periodText_.c_str(), "-C", "2", "-P", "2", nullptr};
    char const* const logPath = outputPath_.c_str();
    pid_t const parent = getpid();
    pid_ = fork();
    if (pid_ != 0) return;
    // Only calls safe after a fork of a threaded process, up to the exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    testsupport::allowStackDumps();
    if (getppid() != parent) _exit(127);  // the parent died before the request took hold
    int const output = open(logPath, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (output >= 0) dup2(output, 1), dup2(output, 2);
    execv(kJackd, const_cast<char**>(argv));
    _exit(127);
  }

  std::string name_;
  std::string rateText_, periodText_;
  std::string outputPath_;
  size_t outputStart_ = 0;  // where the running server's messages begin in its file
  pid_t pid_ = -1;
  bool crashed_ = false;  // the registry still holds the crashed server's entry
  bool told_ = false;     // its messages were printed
  int turnFd_ = -1;
};

// A client of a server that reads the server's frame clock: the frames of every cycle the
// server ran, which a loaded machine may run slower than the wall clock (the dummy driver skips
// periods it is late for), but never out of step with what the server's other clients get. The
// clock is the server's own, read at each cycle this client is called for: a cycle this client
// misses (late on a loaded machine, or where its thread gets no real-time priority) delays the
// reading, but loses no frames from it, as counting the calls would.
class JackCycleCounter {
 public:
  explicit JackCycleCounter(std::string const& server) {
    jack_status_t status{};
    client_ = jack_client_open("velmorant-test-clock", static_cast<jack_options_t>(JackServerName | JackNoStartServer),
                               &status, server.c_str());
    if (client_ == nullptr) return;
    if (jack_set_process_callback(client_, &JackCycleCounter::process, this) != 0 || jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~JackCycleCounter() {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
  }
  JackCycleCounter(JackCycleCounter const&) = delete;
  JackCycleCounter& operator=(JackCycleCounter const&) = delete;

  bool running() const { return client_ != nullptr; }
  long frames() const { return frames_.load(); }

 private:
  static int process(jack_nframes_t frames, void* self) {
    auto* counter = static_cast<JackCycleCounter*>(self);
    // Frames since the server started, to the end of this cycle (wrapping after a day at 48 kHz).
    counter->frames_.store(long(jack_last_frame_time(counter->client_)) + long(frames));
    return 0;
  }

  jack_client_t* client_ = nullptr;
  std::atomic<long> frames_{0};
};
