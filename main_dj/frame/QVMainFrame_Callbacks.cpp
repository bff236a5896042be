#include "main_dj/frame/QVMainFrame.h"

void QVMainFrame::callAsyncInMainThreadFunction(int request) {
  // The argument is always -1 here: requests carry their data in the requester's globals.
  callAsyncInMainThread([this, request] {
    if (AsyncFunctionCallback callback = asyncFunctionCallback_.load()) callback(request, -1);
  });
}
