#include "soundio/AudioDeviceMessages.h"

#include <cstdarg>
#include <cstdio>

void audioDevicePrint(char const* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

void audioDeviceLine(char const* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
