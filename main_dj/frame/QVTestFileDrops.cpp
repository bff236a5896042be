#include "main_dj/frame/QVTestFileDrops.h"

#include <sys/stat.h>
#include <wx/arrstr.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "common/QVLogging.h"
#include "main_dj/frame/QVMainFrame.h"

namespace {

void dropOnMainThread(QVMainFrame* frame, std::string const& line) {
  std::istringstream fields(line);
  int x = 0;
  int y = 0;
  std::string paths;
  if (!(fields >> x >> y) || !std::getline(fields >> std::ws, paths) || paths.empty()) {
    QVLOG("test file drops: line not understood: %s", line.c_str());
    return;
  }
  wxArrayString files;
  std::istringstream list(paths);
  for (std::string path; std::getline(list, path, '|');)
    if (!path.empty()) files.Add(wxString::FromUTF8(path));
  frame->callAsyncInMainThread([frame, x, y, files] {
    if (frame->dropTarget() != nullptr) frame->dropTarget()->OnDropFiles(x, y, files);
  });
}

}  // namespace

void readTestDropLines(std::string const& path, std::function<void(std::string const&)> const& onLine) {
  std::ifstream in(path);
  auto readSession = [&] {
    for (std::string line; std::getline(in, line);) onLine(line);
  };
  while (in) {
    readSession();
    // A plain file has nothing more to give: opening it again would drop the same lines again.
    struct stat info {};
    bool const gone = stat(path.c_str(), &info) != 0;
    if (!gone && !S_ISFIFO(info.st_mode)) return;
    // The next session is opened before this one is closed. A pipe no reader holds open throws
    // away what is in it, and a writer may come and go between this session's end and the
    // next opening.
    std::ifstream next;
    if (!gone) next.open(path);
    if (!next.is_open()) {
      // The pipe is gone, but not what writers left in it since this session's end: it is
      // still ours to read while this session holds it open.
      in.clear();
      readSession();
      return;
    }
    in = std::move(next);
  }
}

void startTestFileDropsFromEnvironment(QVMainFrame* frame) {
  char const* pipe = std::getenv("VELMORANT_TEST_DROPS");
  if (pipe == nullptr || pipe[0] == '\0' || frame == nullptr) return;
  std::string const path = pipe;
  // Detached: it waits on the pipe for the whole run and ends with the process.
  std::thread([frame, path] {
    readTestDropLines(path, [frame](std::string const& line) { dropOnMainThread(frame, line); });
  }).detach();
}
