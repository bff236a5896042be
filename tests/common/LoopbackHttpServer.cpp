/*
 * One background thread does all the serving: it accepts a connection, reads a request, records
 * it, asks the handler for a response, sends that and closes the connection. The socket is already
 * listening when the constructor returns, so a client may connect at once. The recorded requests
 * are shared with the test's thread under mutex_, and the atomic stop_ ends the loops. The handler
 * runs on the server thread, so data it shares with the test needs its own synchronisation.
 */
#include "tests/common/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

// The loops look at stop_ between polls, so this bounds how long a wait can delay shutdown.
constexpr int kPollMs = 20;
constexpr auto kReadLimit = std::chrono::seconds(5);
constexpr auto kSilentLimit = std::chrono::seconds(10);

// Also true when the peer has hung up, which the following recv then reports; false covers both a
// time-out and a poll error.
bool waitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, kPollMs) > 0;
}

void sendAll(int fd, std::string const& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a SIGPIPE that would end the process.
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;  // the client gave up; that is what some tests want
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

std::string LoopbackHttpServer::Request::header(std::string const& name) const {
  for (auto const& line : headerLines) {
    size_t colon = line.find(':');
    // The lengths must match before the text is compared, so a name that is only a prefix of the
    // header's name is not accepted.
    if (colon == std::string::npos || colon != name.size() || strncasecmp(line.c_str(), name.c_str(), colon) != 0)
      continue;
    size_t start = line.find_first_not_of(' ', colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname then reads back which one it was.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 8) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("loopback server: cannot listen");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stop_ = true;
  // Joined before the close, because run() polls listenFd_ until it sees stop_.
  thread_.join();
  close(listenFd_);
}

std::string LoopbackHttpServer::url(std::string const& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::run() {
  while (!stop_) {
    if (!waitReadable(listenFd_)) continue;
    int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    serve(fd);
    close(fd);
  }
}

void LoopbackHttpServer::serve(int fd) {
  std::string data;
  size_t headerEnd = std::string::npos;
  // The total byte count of the request, unknown until the header block is complete.
  size_t wanted = std::string::npos;
  auto const deadline = std::chrono::steady_clock::now() + kReadLimit;
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    if (headerEnd != std::string::npos && data.size() >= wanted) break;
    if (!waitReadable(fd)) continue;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    data.append(buf, static_cast<size_t>(n));
    if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
      Request probe;
      size_t pos = data.find("\r\n") + 2;
      while (pos < headerEnd) {
        // The blank line's own CRLF begins at headerEnd, so even the last header line has an end
        // to find.
        size_t eol = data.find("\r\n", pos);
        probe.headerLines.push_back(data.substr(pos, eol - pos));
        pos = eol + 2;
      }
      std::string length = probe.header("Content-Length");
      // With headerEnd at 50 and a Content-Length of 10, 64 bytes are wanted: 50, the 4 bytes of
      // the blank line and the body. Without a length, reading stops at 54.
      wanted = headerEnd + 4 + (length.empty() ? 0 : std::strtoul(length.c_str(), nullptr, 10));
    }
  }
  if (headerEnd == std::string::npos) return;

  Request request;
  size_t firstEol = data.find("\r\n");
  std::string const first = data.substr(0, firstEol);
  size_t sp1 = first.find(' ');
  size_t sp2 = first.find(' ', sp1 + 1);
  request.method = first.substr(0, sp1);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
  // position 4.
  request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  for (size_t pos = firstEol + 2; pos < headerEnd;) {
    size_t eol = data.find("\r\n", pos);
    request.headerLines.push_back(data.substr(pos, eol - pos));
    pos = eol + 2;
  }
  request.body = data.substr(headerEnd + 4);
  {
    // Recorded before the answer goes out, so a client that has its response finds the request
    // listed. The lock ends with this block, so the handler may call requests().
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }

  Response response = handler_(request);
  if (response.silent) {
    // Hold the connection open until the client gives up, the test ends or, for a client
    // without a time-out, a limit well beyond any time-out a test sets.
    char buf[256];
    auto const silentUntil = std::chrono::steady_clock::now() + kSilentLimit;
    while (!stop_ && std::chrono::steady_clock::now() < silentUntil) {
      if (waitReadable(fd) && recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
    return;
  }
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
  for (auto const& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  if (response.sendContentLength) out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += response.body;
  sendAll(fd, out);
}
