// A transfer another thread can abandon: the request runs in a multi handle polled in short
// slices, so a stalled server never holds up the thread that wants the worker stopped.

#include "common/QVCurl.h"

#include "common/CurlCalls.h"

int QVCurl::perform(void* handle) {
  auto* curl = static_cast<CURL*>(handle);
  if (abortFlag_ == nullptr) return curlCalls().curl_easy_perform(curl);
  if (abortFlag_->load()) return CURLE_ABORTED_BY_CALLBACK;
  CURLM* multi = curlCalls().curl_multi_init();
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  if (curlCalls().curl_multi_add_handle(multi, curl) != CURLM_OK) {
    curlCalls().curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  int running = 1;
  while (!abortFlag_->load()) {
    if (curlCalls().curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    if (running == 0) {
      int left = 0;
      result = CURLE_RECV_ERROR;
      while (CURLMsg* msg = curlCalls().curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) result = msg->data.result;
      break;
    }
    curlCalls().curl_multi_poll(multi, nullptr, 0, kAbortPollMs, nullptr);
  }
  curlCalls().curl_multi_remove_handle(multi, curl);
  curlCalls().curl_multi_cleanup(multi);
  return result;
}
