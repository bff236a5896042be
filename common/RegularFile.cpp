/*
 * Asks stat for the file type; null or failing paths give false.
 */
#include "common/RegularFile.h"

#include <sys/stat.h>

bool IsRegularFile(char const* utf8Path) {
  struct stat st {};
  return utf8Path != nullptr && ::stat(utf8Path, &st) == 0 && S_ISREG(st.st_mode);
}
