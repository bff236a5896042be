// A small HTTP/1.1 server on 127.0.0.1 for tests of the HTTP client: nothing leaves the
// machine. It serves one connection at a time on its own thread, records every request and
// answers with what the test's handler returns. Every wait is bounded, so a broken client
// cannot hang a test.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LoopbackHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::vector<std::string> headerLines;  // without line ends
    std::string body;
    // The value of the first header of that name (case-insensitive), "" when absent.
    std::string header(std::string const& name) const;
  };
  struct Response {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool sendContentLength = true;  // false: the body ends when the connection closes
    bool silent = false;            // read the request, never answer
  };
  using Handler = std::function<Response(Request const&)>;

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(LoopbackHttpServer const&) = delete;
  LoopbackHttpServer& operator=(LoopbackHttpServer const&) = delete;

  int port() const { return port_; }
  std::string url(std::string const& path) const;
  std::vector<Request> requests();

 private:
  void run();
  void serve(int fd);

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Request> requests_;
  std::thread thread_;
};
