#include "common/QVCurl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/QVLogging.h"
#include "tests/common/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

namespace {

using Server = LoopbackHttpServer;

class QVCurlTest : public ::testing::Test {
 protected:
  // A proxy from the environment would take loopback requests off the machine.
  void SetUp() override { setenv("no_proxy", "*", 1); }

  std::string body(QVCurl const& curl) {
    std::string s(curl.ContentSize(), '\0');
    curl.GetContentData(s.data());
    return s;
  }
};

Server::Response textResponse(std::string body) {
  Server::Response r;
  r.headers = {{"Content-Type", "text/plain"}};
  r.body = std::move(body);
  return r;
}

TEST_F(QVCurlTest, GetAppendsTheBodyAsQueryAndSendsTheUserAgent) {
  Server server([](Server::Request const& req) { return textResponse("got " + req.target); });
  struct Case {
    char const* body;
    char const* target;
  } const cases[] = {{"a=1", "/cover?a=1"}, {"", "/cover"}};
  QVCurl curl;
  for (auto const& c : cases) {
    ASSERT_EQ(curl.Fetch(server.url("/cover"), nullptr, HTTP_GET, c.body, false), 0);
    EXPECT_EQ(curl.ResponseCode(), 200);
    EXPECT_EQ(body(curl), std::string("got ") + c.target);
    EXPECT_EQ(curl.ContentType(), "text/plain");
  }
  auto const requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, "GET");
    EXPECT_EQ(requests[i].target, cases[i].target);
    EXPECT_EQ(requests[i].header("User-Agent"), "tevuk-agent/1.0");
    EXPECT_EQ(requests[i].body, "");
  }
}

TEST_F(QVCurlTest, OtherMethodsSendTheBodyAndExtraHeaders) {
  Server server([](Server::Request const&) { return textResponse("done"); });
  struct Case {
    THttpOperationType operation;
    char const* method;
    char const* body;
  } const cases[] = {
      {HTTP_POST, "POST", "payload=1"}, {HTTP_PUT, "PUT", "put body"}, {HTTP_DELETE, "DELETE", "gone"},
      {HTTP_POST, "POST", ""},
  };
  std::map<std::string, std::string> const headers = {{"X", "1"}, {"X-Other", "two words"}};
  QVCurl curl;
  for (auto const& c : cases) {
    ASSERT_EQ(curl.Fetch(server.url("/r"), &headers, c.operation, c.body, false), 0) << c.method;
    EXPECT_EQ(curl.ResponseCode(), 200);
  }
  auto const requests = server.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, cases[i].method);
    EXPECT_EQ(requests[i].target, "/r");
    EXPECT_EQ(requests[i].body, cases[i].body);
    EXPECT_EQ(requests[i].header("X"), "1");
    EXPECT_EQ(requests[i].header("X-Other"), "two words");
    EXPECT_EQ(requests[i].header("User-Agent"), "tevuk-agent/1.0");
  }
}

TEST_F(QVCurlTest, EachRequestReplacesTheLastResponse) {
  int n = 0;
  Server server([&n](Server::Request const&) {
    Server::Response r;
    if (n++ == 0) {
      r = textResponse("first response, the longer one");
      r.headers.push_back({"X-First", "yes"});
    } else {
      r.body = "second";  // and no content type
    }
    return r;
  });
  QVCurl curl;
  EXPECT_EQ(curl.ContentSize(), 0u);
  EXPECT_EQ(curl.ResponseCode(), 0);

  ASSERT_EQ(curl.Fetch(server.url("/1"), nullptr, HTTP_GET, "", false), 0);
  EXPECT_EQ(curl.HeaderLines(), (std::vector<std::string>{"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n",
                                                           "X-First: yes\r\n", "Content-Length: 30\r\n",
                                                           "Connection: close\r\n", "\r\n"}));
  ASSERT_EQ(curl.Fetch(server.url("/2"), nullptr, HTTP_GET, "", false), 0);
  EXPECT_EQ(body(curl), "second");
  EXPECT_EQ(curl.ContentType(), "");
  EXPECT_EQ(curl.HeaderLines(), (std::vector<std::string>{"HTTP/1.1 200 OK\r\n", "Content-Length: 6\r\n",
                                                           "Connection: close\r\n", "\r\n"}));

  char small[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(curl.GetContentData(small, 3), 3u);
  EXPECT_EQ(std::string(small, 4), "sec#");
}

TEST_F(QVCurlTest, HttpErrorStatusesAreSuccessfulTransfers) {
  int status = 0;
  Server server([&status](Server::Request const&) {
    Server::Response r = textResponse("status page");
    r.status = status;
    r.reason = "Whatever";
    return r;
  });
  QVCurl curl;
  for (int code : {404, 500, 302}) {
    status = code;
    EXPECT_EQ(curl.Fetch(server.url("/x"), nullptr, HTTP_GET, "", false), 0) << code;
    EXPECT_EQ(curl.ResponseCode(), code);
    EXPECT_EQ(body(curl), "status page");
  }
  // A redirect that names no place to go is reported as it came.
  EXPECT_EQ(server.requests().size(), 3u);
}

// A port with a bound socket that does not listen: connecting to it is refused at once.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~RefusingPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(QVCurlTest, TransportFailuresReturnTheLibraryCodeAndNoStatus) {
  RefusingPort refusing;
  TempDir dir;
  writeFileText(dir.file("secret.txt"), "local file content");
  std::string const fileUrl = "file://" + dir.file("secret.txt");
  struct Case {
    std::string url;
    int result;
  } const cases[] = {
      {"http://127.0.0.1:" + std::to_string(refusing.port()) + "/x", 7},  // couldn't connect
      {fileUrl, 1},                                                      // unsupported protocol
      {"ftp://127.0.0.1:" + std::to_string(refusing.port()) + "/x", 1},
  };
  QVCurl curl;
  for (auto const& c : cases) {
    EXPECT_EQ(curl.Fetch(c.url, nullptr, HTTP_GET, "", false), c.result) << c.url;
    EXPECT_EQ(curl.ResponseCode(), 0) << c.url;
    EXPECT_EQ(curl.ContentSize(), 0u) << c.url;
  }
}

TEST_F(QVCurlTest, ASilentServerTimesOut) {
  Server server([](Server::Request const&) {
    Server::Response r;
    r.silent = true;
    return r;
  });
  QVCurl curl;
  curl.setTimeouts(1000, 300);
  auto const start = std::chrono::steady_clock::now();
  EXPECT_EQ(curl.Fetch(server.url("/slow"), nullptr, HTTP_GET, "", false), 28);  // operation timed out
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(curl.ResponseCode(), 0);
}

TEST_F(QVCurlTest, BodiesBeyondTheCapFail) {
  bool withLength = true;
  Server server([&withLength](Server::Request const&) {
    Server::Response r;
    r.body.assign(QVCurl::kMaxContentBytes + 1, 'x');
    r.sendContentLength = withLength;
    return r;
  });
  QVCurl curl;
  for (bool length : {true, false}) {
    withLength = length;
    EXPECT_NE(curl.Fetch(server.url("/big"), nullptr, HTTP_GET, "", false), 0) << length;
    EXPECT_LE(curl.ContentSize(), QVCurl::kMaxContentBytes);
    EXPECT_EQ(curl.ResponseCode(), 0);
  }
}

// "/hops/N" redirects to "/hops/N-1" until "/hops/0", which answers; "/to?URL" redirects to URL.
Server::Response redirectingResponse(Server::Request const& req) {
  Server::Response r;
  std::string const hops = "/hops/";
  std::string location;
  if (req.target.rfind(hops, 0) == 0) {
    int left = std::atoi(req.target.c_str() + hops.size());
    if (left == 0) return textResponse("landed");
    location = hops + std::to_string(left - 1);
  } else if (req.target.rfind("/to?", 0) == 0) {
    location = req.target.substr(4);
  }
  r.status = 302;
  r.reason = "Found";
  r.headers = {{"Location", location}, {"X-Hop", req.target}};
  r.body = "moved";
  return r;
}

TEST_F(QVCurlTest, RedirectsAreFollowedUpToFiveTimesAndOnlyToHttp) {
  Server server(redirectingResponse);
  RefusingPort refusing;
  std::string const ftp = "ftp://127.0.0.1:" + std::to_string(refusing.port()) + "/cover.jpg";
  struct Case {
    std::string target;
    int result;
    long status;
    char const* body;
  } const cases[] = {
      {"/hops/1", 0, 200, "landed"},
      {"/hops/5", 0, 200, "landed"},
      {"/hops/6", 47, 0, ""},  // too many redirects
      {"/to?" + server.url("/hops/0"), 0, 200, "landed"},
      {"/to?file:///etc/passwd", 1, 0, ""},  // unsupported protocol
      {"/to?" + ftp, 1, 0, ""},
  };
  QVCurl curl;
  for (auto const& c : cases) {
    EXPECT_EQ(curl.Fetch(server.url(c.target), nullptr, HTTP_GET, "", false), c.result) << c.target;
    EXPECT_EQ(curl.ResponseCode(), c.status) << c.target;
    EXPECT_EQ(body(curl), c.body) << c.target;
  }
  // The header lines are the final response's, not the redirects'.
  ASSERT_EQ(curl.Fetch(server.url("/hops/2"), nullptr, HTTP_GET, "", false), 0);
  for (std::string const& line : curl.HeaderLines()) EXPECT_EQ(line.find("X-Hop"), std::string::npos) << line;
  EXPECT_EQ(curl.ContentType(), "text/plain");
}

TEST_F(QVCurlTest, HeadersWithLineBreaksOrNulAreRefused) {
  Server server([](Server::Request const&) { return textResponse("done"); });
  using Headers = std::map<std::string, std::string>;
  Headers const cases[] = {
      {{"X-Cover", "a\r\nX-Injected: 1"}},
      {{"X-Cover", "a\nX-Injected: 1"}},
      {{"X-Cover", "a\rb"}},
      {{"X-Cover", std::string("a\0X-Injected: 1", 15)}},
      {{"X-Injected: 1\r\nX-Cover", "a"}},
      {{std::string("X-Cover\0", 8), "a"}},
  };
  QVCurl curl;
  for (Headers const& headers : cases) {
    EXPECT_EQ(curl.Fetch(server.url("/r"), &headers, HTTP_POST, "x", false), 43) << headers.begin()->first;
    EXPECT_EQ(curl.ResponseCode(), 0);
  }
  EXPECT_TRUE(server.requests().empty());
  Headers const fine = {{"X-Cover", "a: b\tc"}};
  ASSERT_EQ(curl.Fetch(server.url("/r"), &fine, HTTP_POST, "x", false), 0);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("X-Cover"), "a: b\tc");
}

TEST(QVCurlGlobalInitTest, CountsCallsAndNeverDropsBelowZero) {
  EXPECT_EQ(QVCurlGlobalInit(), 1);
  EXPECT_EQ(QVCurlGlobalInit(), 2);
  EXPECT_EQ(QVCurlGlobalDeinit(), 1);
  EXPECT_EQ(QVCurlGlobalDeinit(), 0);
  EXPECT_EQ(QVCurlGlobalDeinit(), 0);
  EXPECT_EQ(QVCurlGlobalInit(), 1);
  EXPECT_EQ(QVCurlGlobalDeinit(), 0);
}

}  // namespace
