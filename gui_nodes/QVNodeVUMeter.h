// QVNodeVUMeter (tag "vumeter"): a level meter lit from the skin's up sprite, fed once a
// frame by the application core with a level in dB (setValueDB) or a fraction (setValue,
// the CPU and battery meters). It rises 4 meter lengths a second and falls 1, holds its peak
// marker 2 seconds, and draws in whole granules. It handles no events.
//
// Threads: render thread (the per-frame tick and render); no lock.
#pragma once

#include <vector>

#include "common/QVHighPrecisionTimeCounter.h"
#include "gui_nodes/QVDrawNode.h"

class QVNodeVUMeter : public QVDrawNode {
 public:
  QVNodeVUMeter(QVNodeManager* manager, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;

  void setValueDB(float db);
  // Places the level at once and hides the peak marker until attributes are read again.
  void setValue(float fraction);
  float getValueDB() const { return lastDB; }

  int getMeterLength() const { return meterLength; }
  // Meter units of each pixel, one entry a pixel.
  std::vector<float> const& levelTable() const { return dbTable; }
  float displayedPixels() const { return displayPos; }
  float peakPixels() const { return peakPos; }

 private:
  void cache_dBLevels();
  int targetPixel(float level) const;
  void drawRun(float from, float length);

  int meterLength = 128;
  int offsetBegin = 0;
  int offsetEnd = 0;
  bool peakEnabled = true;
  bool reversed = false;
  float granularity = 1;
  // Sized from the meter's length, which follows the skin without bound.
  std::vector<float> dbTable;
  float lastDB = -90;
  float targetPos = 0;
  float displayPos = 0;
  float peakPos = 0;
  float peakHoldTime = -1;
  QVHighPrecisionTimeCounter timer;
};
