// Flush-to-zero and denormals-are-zero for the calling thread's floating-point unit. The audio
// thread sets them once: filters decaying towards silence would otherwise run into denormal
// arithmetic, which is many times slower. The engine's own small offsets stay as well.
#pragma once

namespace platform {

// Returns false on a processor where the flags are not available (nothing changes then).
bool setFlushDenormalsToZero();
bool flushDenormalsToZeroIsSet();

}  // namespace platform
