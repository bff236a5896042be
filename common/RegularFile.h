// Whether a path names a regular file. Media and tags are read only from such files: opening
// a FIFO blocks until a writer comes, a device such as /dev/zero reads without end, and a name
// like "song.mp3" promises neither.
#pragma once

// The UTF-8 path names a regular file, links followed.
bool IsRegularFile(char const* utf8Path);
