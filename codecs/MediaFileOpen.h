// The media library's open of one input, the same for sound and pictures. A name may come from
// a record or a playlist: only the local-file protocol is allowed, so no name ever makes the
// library reach the network or run another protocol, and the open is bounded by a deadline.
#pragma once

struct AVFormatContext;
struct AVInputFormat;
class MediaOpenDeadline;

// Opens `url` into `context` (allocated here when null) with `deadline` armed on it; `format`
// may name the demuxer (null: probed). Returns the library's result: on failure, negative, and
// the library has freed the context, which is set to null.
int openMediaInput(AVFormatContext*& context, char const* url, AVInputFormat const* format, MediaOpenDeadline& deadline);

// Opens the local file `pathUtf8` through openMediaInput. The "file:" prefix opens the name as
// it stands, even with a colon in it.
int openMediaFile(AVFormatContext*& context, char const* pathUtf8, MediaOpenDeadline& deadline);
