#include "common/QVCurl.h"

#include <cstring>
#include <mutex>

#include "common/CurlCalls.h"
#include "common/QVLogging.h"

namespace {

std::mutex globalInitMutex;
int QVCurlGlobalInitCounter = 0;

// A CR or LF would end the header line and start another one the caller never meant to send.
bool isSafeHeaderText(std::string const& text) { return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

}  // namespace

// The library's own set-up is made when it is loaded, at the first handle: counting users
// loads nothing, so that a start-up that fetches nothing never loads the library.
int QVCurlGlobalInit() {
  std::lock_guard<std::mutex> lock(globalInitMutex);
  return ++QVCurlGlobalInitCounter;
}

int QVCurlGlobalDeinit() {
  std::lock_guard<std::mutex> lock(globalInitMutex);
  // An unmatched clean-up must not drive the count below zero and clean up twice.
  if (QVCurlGlobalInitCounter == 0) return 0;
  if (--QVCurlGlobalInitCounter == 0 && curlLoadedAlready()) curlCalls().curl_global_cleanup();
  return QVCurlGlobalInitCounter;
}

QVCurl::QVCurl() : handle_(curlCalls().curl_easy_init()) {}

QVCurl::~QVCurl() {
  if (handle_ != nullptr) curlCalls().curl_easy_cleanup(static_cast<CURL*>(handle_));
}

void QVCurl::setTimeouts(long connectMs, long totalMs) {
  connectTimeoutMs_ = connectMs;
  totalTimeoutMs_ = totalMs;
}

void QVCurl::GetContentData(char* out) const { GetContentData(out, content_.size()); }

size_t QVCurl::GetContentData(char* out, size_t outSizeBytes) const {
  if (out == nullptr) return 0;
  size_t const n = std::min(outSizeBytes, content_.size());
  if (n > 0) std::memcpy(out, content_.data(), n);
  return n;
}

size_t QVCurl::HttpContent(void* data, size_t size, size_t count, void* object) {
  auto* self = static_cast<QVCurl*>(object);
  size_t const bytes = size * count;
  // Returning less than was offered makes libcurl abort the transfer with a write error.
  if (bytes > kMaxContentBytes - self->content_.size()) return 0;
  char const* p = static_cast<char const*>(data);
  self->content_.insert(self->content_.end(), p, p + bytes);
  return bytes;
}

size_t QVCurl::HttpHeader(void* data, size_t size, size_t count, void* object) {
  auto* self = static_cast<QVCurl*>(object);
  size_t const bytes = size * count;
  if (bytes > kMaxHeaderBytes - self->headerBytes_) return 0;
  self->headerBytes_ += bytes;
  // Each response of a redirect chain starts with its status line: keep the last one's lines.
  if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) self->headerLines_.clear();
  self->headerLines_.emplace_back(static_cast<char const*>(data), bytes);
  return bytes;
}

int QVCurl::Fetch(std::string url, std::map<std::string, std::string> const* headers, THttpOperationType operation,
                  std::string body, bool verbose) {
  responseCode_ = 0;
  content_.clear();
  contentType_.clear();
  headerLines_.clear();
  headerBytes_ = 0;
  auto* curl = static_cast<CURL*>(handle_);
  if (curl == nullptr) return CURLE_FAILED_INIT;
  curlCalls().curl_easy_reset(curl);

  if (headers != nullptr) {
    for (auto const& [name, value] : *headers) {
      if (isSafeHeaderText(name) && isSafeHeaderText(value)) continue;
      QVLOG("error: refusing a request header with a line break or NUL in its name or value");
      return CURLE_BAD_FUNCTION_ARGUMENT;
    }
  }

  if (operation == HTTP_GET && !body.empty()) url += "?" + body;

  curl_slist* headerList = nullptr;
  if (headers != nullptr) {
    for (auto const& [name, value] : *headers) {
      curl_slist* next = curlCalls().curl_slist_append(headerList, (name + ": " + value).c_str());
      if (next == nullptr) break;
      headerList = next;
    }
    if (curlCalls().curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList) != CURLE_OK)
      QVLOG("error setting custom headers");
  }

  curlCalls().curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &QVCurl::HttpContent);
  curlCalls().curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curlCalls().curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &QVCurl::HttpHeader);
  curlCalls().curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curlCalls().curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curlCalls().curl_easy_setopt(curl, CURLOPT_VERBOSE, verbose ? 1L : 0L);
  curlCalls().curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curlCalls().curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curlCalls().curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curlCalls().curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curlCalls().curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curlCalls().curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curlCalls().curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Time-outs rely on alarms unless signals are off, and signals cannot be used off the main thread.
  curlCalls().curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curlCalls().curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_);
  curlCalls().curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs_);
  curlCalls().curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxContentBytes));

  if (operation == HTTP_PUT || operation == HTTP_POST || operation == HTTP_DELETE) {
    if (operation == HTTP_PUT) curlCalls().curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
    if (operation == HTTP_DELETE) curlCalls().curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
    curlCalls().curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // Always given, even when empty: a POST without fields would read its body from stdin.
    curlCalls().curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curlCalls().curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  }

  CURLcode const result = static_cast<CURLcode>(perform(curl));
  if (result == CURLE_OK) {
    char* type = nullptr;
    if (curlCalls().curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
      contentType_ = type;
    long code = 0;
    if (curlCalls().curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) responseCode_ = code;
  }
  // The handle must not keep pointing at the list once it is freed.
  curlCalls().curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curlCalls().curl_slist_free_all(headerList);
  return static_cast<int>(result);
}
