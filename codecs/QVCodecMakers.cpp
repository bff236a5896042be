#include "codecs/QVCodecMakers.h"

QVCodecMakers defaultCodecMakers() {
  // No media-library decoder is built yet: every master codec holds empty slots and reports
  // "no suitable codec found".
  return QVCodecMakers();
}
