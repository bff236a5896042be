#include "gui_nodes/QVNodeVUMeter.h"

#include <algorithm>
#include <cmath>

#include "common/QVParameterList.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

namespace {

// Input and output offsets between dB and meter units; their difference is what
// getValueDB reports above the level whose pixel is lit.
constexpr float kInputOffsetDb = 12;
constexpr float kOutputOffsetDb = 8;
constexpr float kRiseLengthsPerSecond = 4;
constexpr float kPeakHoldSeconds = 2;
constexpr float kPeakFallShare = 0.2f;
// The four-segment scale needs every segment at least two pixels long (t - 1 and s - 1 are
// divisors); shorter meters get one straight scale over the same range.
constexpr int kSegmentedMinLength = 12;
constexpr float kScaleBottom = -45;
constexpr float kScaleTop = 10;

}  // namespace

QVNodeVUMeter::QVNodeVUMeter(QVNodeManager* manager, float scale, int id, int deck, int callbackId)
    : QVDrawNode(manager, nullptr, scale, id, deck, callbackId) {
  cache_dBLevels();
}

void QVNodeVUMeter::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  offsetBegin = std::max(0, attributes->GetInt("offsetbegin", 0));
  offsetEnd = std::max(0, attributes->GetInt("offsetend", 0));
  peakEnabled = !attributes->GetBool("peakdisabled", false);
  reversed = attributes->GetBool("reversed", false);
  granularity = std::max(1.0f, attributes->GetFloat("granularity", 1));
  cache_dBLevels();
}

void QVNodeVUMeter::cache_dBLevels() {
  int const along = static_cast<int>(std::max(width, height));
  meterLength = std::max(1, along - offsetBegin - offsetEnd);
  int const L = meterLength;
  dbTable.assign(static_cast<size_t>(L), kScaleBottom);
  if (L < kSegmentedMinLength) {
    for (int i = 1; i < L; ++i) dbTable[i] = kScaleBottom + (kScaleTop - kScaleBottom) * i / static_cast<float>(L - 1);
    return;
  }
  int const t = L / 3;
  int const s = L / 6;
  float const tm = static_cast<float>(t - 1);
  float const sm = static_cast<float>(s - 1);
  int i = 0;
  for (int j = 0; j < t; ++j) dbTable[i++] = -10 - 35 * static_cast<float>(t - 1 - j) / tm;
  for (int j = 0; j < s; ++j) dbTable[i++] = -4 - 4.5f * static_cast<float>(s - 1 - j) / sm;
  for (int j = 0; j < t; ++j) dbTable[i++] = 7 * static_cast<float>(j) / tm - 3;
  for (int j = 0; i < L; ++j) dbTable[i++] = std::min(kScaleTop, 4.5f * static_cast<float>(j) / sm + 5.5f);
}

int QVNodeVUMeter::targetPixel(float level) const {
  if (level <= dbTable[0]) return 0;
  int found = 0;
  for (int i = 1; i < meterLength; ++i) {
    if (dbTable[i] <= level) found = i;
  }
  return found;
}

void QVNodeVUMeter::setValueDB(float db) {
  timer.takeNewMeasurement();
  float const dt = timer.measurements > 1 ? static_cast<float>(timer.latest - timer.previous) / 1000.0f : 0.0f;
  float const step = static_cast<float>(meterLength) * dt;
  targetPos = static_cast<float>(targetPixel(db + kInputOffsetDb));
  if (displayPos < targetPos) {
    displayPos = std::min(targetPos, displayPos + kRiseLengthsPerSecond * step);
  } else {
    displayPos = std::max(targetPos, displayPos - step);
  }
  if (displayPos >= peakPos) {
    peakPos = displayPos;
    peakHoldTime = -1;
  } else {
    peakHoldTime = peakHoldTime < 0 ? 0 : peakHoldTime + dt;
    if (peakHoldTime > kPeakHoldSeconds) peakPos = std::max(0.0f, peakPos - kPeakFallShare * step);
  }
  int const pixel = std::clamp(static_cast<int>(std::lrintf(displayPos)), 0, meterLength - 1);
  lastDB = dbTable[pixel] - kOutputOffsetDb;
}

void QVNodeVUMeter::setValue(float fraction) {
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  displayPos = targetPos = fraction * static_cast<float>(meterLength);
  peakEnabled = false;
  int const pixel = std::clamp(static_cast<int>(std::lrintf(displayPos)), 0, meterLength - 1);
  lastDB = dbTable[pixel] - kOutputOffsetDb;
}

// Copies `length` pixels of the up sprite starting `from` pixels along the meter's growth.
void QVNodeVUMeter::drawRun(float from, float length) {
  bool const horizontal = width > height;
  float const begin = static_cast<float>(offsetBegin) + from;
  if (horizontal) {
    float const x = reversed ? width - begin - length : begin;
    drawSkinSprite(upX + x, upY, length, height, posX + x, posY);
  } else {
    float const y = reversed ? begin : height - begin - length;
    drawSkinSprite(upX, upY + y, width, length, posX, posY + y);
  }
}

void QVNodeVUMeter::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  // Runs stay on the meter: a full meter's extra granule and a peak at its very end would
  // otherwise reach into the sprite's neighbour in the skin image.
  float const length = static_cast<float>(meterLength);
  float const lit = std::floor(displayPos / granularity) * granularity;
  drawRun(0, std::min(lit + granularity, length));
  if (peakEnabled) {
    float const peak = std::min(std::floor(peakPos / granularity) * granularity, length - granularity);
    drawRun(std::max(0.0f, peak), std::min(granularity, length));
  }
  QVDrawNode::render(dt);
}
