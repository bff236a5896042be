// A texture engine for tests that draws nothing and records every call, so that control and
// table tests can check which sprite rectangles are drawn without a GL context.
// RecordingTexture::install() makes QVTexture::createTexture() return these.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "opengl_directx/QVTexture.h"

class RecordingTexture : public QVTexture {
 public:
  static constexpr QVRenderEngineType kEngine = 99;
  // Selects the recording engine as the current engine.
  static void install();

  RecordingTexture(int dynamic, float scale) : QVTexture(dynamic, scale) {}
  ~RecordingTexture() override { lastDestroyedOn.store(std::this_thread::get_id()); }

  // The thread that destroyed the latest recording texture: a hand-over test checks which
  // thread let its texture go.
  static inline std::atomic<std::thread::id> lastDestroyedOn{};

  int initDrawToTexture(int width, int height, QVPixelFormat format) override;
  int initWithOrRefreshData(void* data, int width, int height, QVPixelFormat format, int unused) override;
  void setScallingNone(int on) override;
  void drawFull(float offsetX, float offsetY, float scaleX, float scaleY, float angle, float alpha, int flipVertical,
                bool usePixelShader) override;
  void drawRect(float srcX, float srcY, float width, float height, float dstX, float dstY, int blendMode,
                float scaleX, float scaleY, float angle, float alpha, bool unused) override;
  void drawRectInRect(float srcX, float srcY, float srcW, float srcH, float dstX, float dstY, float dstW, float dstH,
                      int blendMode, bool unused, bool flipVertical) override;
  void drawRectInRectWithMask(float srcX, float srcY, float width, float height, float dstX, float dstY,
                              QVTexture* mask1, float mask1X, float mask1Y, QVTexture* mask2, float mask2X,
                              float mask2Y, float scaleX, float scaleY, float angle) override;
  int drawToTexture(int on) override;
  bool getContentToBuffer(void* buffer, int width, int height) override;
  int applyPixelShader(char const* source, char const* unused) override;
  void setPixelFloatConstant_Mix(float mix) override;
  void setPixelFloatConstant_Time(float deltaTime, float totalTime) override;

  // One line a call: the operation's name and its numbers, "drawRect 0 0 10 10 5 5 1 ...".
  std::vector<std::string> calls;

 private:
  void record(char const* operation, std::initializer_list<double> values);
};
