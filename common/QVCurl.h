// QVCurl: one HTTP request at a time over libcurl, keeping the response body, its content
// type, the received header lines and the status code for the caller.
//
// Threads: an object belongs to one thread at a time (the cover-art worker). QVCurlGlobalInit
// and QVCurlGlobalDeinit run on the main thread, before the first and after the last request.
//
// Requests come from URLs found in track and list data, so only http and https are allowed,
// redirects included (at most kMaxRedirects of them: a cover behind an http-to-https redirect
// loads, a redirect to a local file does not), certificates and host names are always
// verified, the body is capped and every request has connect and total time-outs: a silent
// server fails the request instead of stalling the worker. Header names and values with line
// breaks or NUL are refused, so no caller's data can add header lines of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

enum THttpOperationType { HTTP_DELETE = 0, HTTP_GET = 1, HTTP_POST = 2, HTTP_PUT = 3 };

// Reference-counted global set-up of the library: returns the new count.
int QVCurlGlobalInit();
// Returns the new count; the library is cleaned up when it drops from 1 to 0.
int QVCurlGlobalDeinit();

class QVCurl {
 public:
  static constexpr size_t kMaxContentBytes = 16 * 1024 * 1024;  // a large cover picture
  static constexpr size_t kMaxHeaderBytes = 256 * 1024;
  static constexpr long kConnectTimeoutMs = 10000;
  static constexpr long kTotalTimeoutMs = 30000;
  static constexpr long kMaxRedirects = 5;
  static constexpr char const* kUserAgent = "tevuk-agent/1.0";

  QVCurl();
  ~QVCurl();
  QVCurl(QVCurl const&) = delete;
  QVCurl& operator=(QVCurl const&) = delete;

  // Performs one request; returns libcurl's result code, 0 when the transfer succeeded
  // whatever the HTTP status (read it with ResponseCode). For a GET the body is the query.
  // After redirects, the content, type, status and header lines are the last response's.
  int Fetch(std::string url, std::map<std::string, std::string> const* headers, THttpOperationType operation,
            std::string body, bool verbose);

  size_t ContentSize() const { return content_.size(); }
  // Copies ContentSize() bytes, no terminator.
  void GetContentData(char* out) const;
  // Copies at most outSizeBytes bytes; returns how many were copied.
  size_t GetContentData(char* out, size_t outSizeBytes) const;
  std::vector<char> const& Content() const { return content_; }
  std::string const& ContentType() const { return contentType_; }
  std::vector<std::string> const& HeaderLines() const { return headerLines_; }
  long ResponseCode() const { return responseCode_; }

  // Shorter limits for tests of unresponsive servers.
  void setTimeouts(long connectMs, long totalMs);

  // Abandoning a transfer from another thread (QVCurl_Abort.cpp): while the flag is set, a
  // request in progress ends within about kAbortPollMs with CURLE_ABORTED_BY_CALLBACK, and a
  // new one fails at once. The flag is not owned and outlives the requests.
  static constexpr int kAbortPollMs = 50;
  void setAbortFlag(std::atomic<bool> const* flag) { abortFlag_ = flag; }

  // The receive callbacks: they accept everything up to the caps above.
  static size_t HttpContent(void* data, size_t size, size_t count, void* object);
  static size_t HttpHeader(void* data, size_t size, size_t count, void* object);

 private:
  std::vector<char> content_;
  std::string contentType_;
  std::vector<std::string> headerLines_;
  size_t headerBytes_ = 0;
  long responseCode_ = 0;
  void* handle_ = nullptr;  // CURL*, owned
  long connectTimeoutMs_ = kConnectTimeoutMs;
  long totalTimeoutMs_ = kTotalTimeoutMs;
  std::atomic<bool> const* abortFlag_ = nullptr;
  // The transfer itself: a plain perform, or with an abort flag a loop that looks at it.
  int perform(void* curl);
};
