// Replacing a file so that a crash, a full disk or a failed write never leaves it half
// written: the bytes go to a temporary file in the same folder, every write, the fsync and
// the close are checked, and only then is the temporary renamed over the target. Any thread
// may call it; two callers writing the same path at once each get a whole file, the last
// rename wins.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Returns false on any failure, logs why, removes the temporary file and leaves the old file
// (if any) exactly as it was. `mode` is the permission of the new file (0600 for files that
// hold secrets); it is applied before the first byte is written.
bool writeFileAtomically(std::string const& path, std::string_view bytes, mode_t mode = 0644);
