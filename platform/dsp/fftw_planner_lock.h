// FFTW's planner is not thread-safe: every plan in the process is made under this one lock.
#pragma once

#include <mutex>

namespace platform_dsp {

std::mutex& plannerLock();

}  // namespace platform_dsp
