/*
 * Strips a leading "kv:/", so "kv:/songs/a.mp3" becomes "songs/a.mp3"; other names pass unchanged.
 */
#include "codecs/QVCodecBase.h"

QVString codecSourcePath(QVString const& path) {
  static QVString const prefix("kv:/");
  if (path.left(prefix.len()) == prefix) return path.substr(prefix.len(), path.len());
  return path;
}
