// GL objects whose owner went away on a thread without a GL context (a node deleted on the
// main thread after the window closed, a texture destroyed by a destructor). Deleting them
// there would be a GL call without a context, and dropping them would leak them; they wait
// here and are deleted on the render thread the next time a canvas makes its context current.
// Any thread may queue; deleteQueued() runs on the render thread with a context current.
#pragma once

#include <cstddef>

namespace QVGLDeferredDeletes {

enum class Kind { Texture, Buffer, Framebuffer, Renderbuffer, Program };

void queue(Kind kind, unsigned name);
// Render thread, a context of the objects' share group current.
void deleteQueued();
// When the last context is gone its objects went with it; their names must not be deleted
// in a later share group, where they may name something else.
void forgetQueued();
std::size_t queuedCount();

}  // namespace QVGLDeferredDeletes
