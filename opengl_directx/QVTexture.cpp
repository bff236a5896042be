/*
 * Keeps the process-wide choice of render engine and makes textures to match it. setRenderEngine
 * has to run before createTexture, which otherwise logs an error and returns null unless a
 * registered factory matches the stored engine number. The remaining functions are small helpers
 * for sizes and pixel formats that touch no GL state.
 */
#include "opengl_directx/QVTexture.h"

#include <atomic>

#include "common/QVLogging.h"
#include "opengl_directx/QVTextureOpenGL.h"

namespace {

// Written and read on the render thread; atomics so that a test thread may set the engine
// before it starts one.
std::atomic<QVRenderEngineType> theRenderEngine{0};
std::atomic<void*> theDevice{nullptr};
std::atomic<void*> theDeviceContext{nullptr};
std::atomic<QVRenderEngineType> extraEngine{0};
std::atomic<QVTexture::EngineFactory> extraFactory{nullptr};

}  // namespace

QVTexture::QVTexture(int dynamicUsage, float textureScale) : dynamic(dynamicUsage), scale(textureScale) {}

QVTexture::~QVTexture() = default;

void QVTexture::setRenderEngine(QVRenderEngineType engine, void* device, void* deviceContext) {
  theRenderEngine.store(engine);
  theDevice.store(device);
  theDeviceContext.store(deviceContext);
}

QVRenderEngineType QVTexture::renderEngine() { return theRenderEngine.load(); }

QVTexture* QVTexture::createTexture(int dynamicUsage, float textureScale) {
  QVRenderEngineType const engine = theRenderEngine.load();
  // OpenGL is tested first, so a factory registered under its number is never reached.
  if (engine == kRenderEngineOpenGL) return new QVTextureOpenGL(dynamicUsage, textureScale);
  EngineFactory const factory = extraFactory.load();
  if (factory != nullptr && engine == extraEngine.load()) return factory(dynamicUsage, textureScale);
  QVLOG("error creating texture: please set the rendering engine first");
  return nullptr;
}

bool QVTexture::isReverseRBNeeded() {
  if (theRenderEngine.load() != kRenderEngineOpenGL) QVLOG("error: please set the rendering engine first");
  return true;
}

// A power of two is kept as it is: 64 gives 64, while 65 gives 128.
int QVTexture::nextPow2(unsigned value) {
  if (value == 0) return 0;
  unsigned power = 1;
  while (power < value) power <<= 1;
  return static_cast<int>(power);
}

int QVTexture::getBytesPerPixel(QVPixelFormat format) {
  if (format == kPixelFormatBGRA) return 4;
  if (format == kPixelFormatBGR) return 3;
  return 0;
}

void QVTexture::registerEngine(QVRenderEngineType engine, EngineFactory factory) {
  // The factory is null while the engine number changes, so a createTexture call that loads it in
  // between falls through to the logged error.
  extraFactory.store(nullptr);
  extraEngine.store(engine);
  extraFactory.store(factory);
}
