// The kernel's file-copy and extended-attribute calls, for the atomic writer in common: a
// copy beside a large audio file must cost neither its size in memory nor, where the file
// system shares blocks, its size on disk. Any thread; returns errno-style codes (0 is success).
#pragma once

namespace platform {

// Makes `targetFd` (empty, open for writing) hold everything `sourceFd` holds from offset 0:
// a reflink where the file system offers one, else a copy inside the kernel, else a copy
// through a small buffer. Both offsets are left at the end.
int copyFileContent(int sourceFd, int targetFd);

// Copies every extended attribute `sourceFd` has onto `targetFd` (those of the "user",
// "security", "trusted" and "system" name spaces the caller may read; those of the last three
// that the kernel will not let us set are passed over). A file system
// without extended attributes has none to copy, which is no error.
int copyExtendedAttributes(int sourceFd, int targetFd);

}  // namespace platform
