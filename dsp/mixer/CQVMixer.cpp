/*
 * Converts fader, crossfader and balance positions and decibel gains into the linear levels that
 * the block mix reads. Raw positions are stored beside the levels derived from them, so a change
 * of scale or curve can recompute without asking the caller again. A channel's gain, fader and
 * crossfader levels meet in updateRampTarget, which publishes their product for the ramp; the cue
 * level stays apart from it. Channels are reached by the index AddMixerChannel returned; setters
 * ignore an index not handed out yet, and getters answer it with silence. Meter sums gather until
 * a VU call reads and clears them.
 */
#include "dsp/mixer/CQVMixer.h"

#include <algorithm>
#include <cmath>

#include "dsp/base/FastLog.h"
#include "dsp/mixer/MixerLaws.h"

using namespace mixerlaws;

CQVMixer::CQVMixer(int blockFrames) : blockFrames_(std::max(32, blockFrames)) {
  silentMeterSums_.assign(static_cast<size_t>(blockFrames_) + 1, 0.0f);
  // A running float sum, so entry n carries the same rounding as adding the offset n times; n *
  // kMeterOffset could differ in the last bits.
  for (int n = 1; n <= blockFrames_; ++n) silentMeterSums_[size_t(n)] = silentMeterSums_[size_t(n) - 1] + kMeterOffset;
  // With no channels yet, these two calls derive the curve constants, the cue and program amounts
  // and the three bus levels from the default positions.
  SetCrossfaderCurveStartPoint(0, false);
  SetFadersTotalPositions(128);
}

// Returns the new index, or -1 when all 16 places are taken. A new channel has fader level 0 and
// no crossfader side, so it stays silent on the ramped path until SetFaderPosition is called.
int CQVMixer::AddMixerChannel(QVAudioSignalSource* source) {
  int index = channelCount();
  if (index >= kMaxChannels) return -1;
  Channel& c = channels_[index];
  c.source = source;
  c.buffer.assign(static_cast<size_t>(blockFrames_) * 2, 0.0f);
  c.meter.left = 0.0f;
  c.meter.right = 0.0f;
  c.meter.count = 1;
  // Published last, with release order: a thread that sees the new count through channelCount()
  // also sees the source and the buffer set above.
  channelCount_.store(index + 1, std::memory_order_release);
  return index;
}

int CQVMixer::AddMixerMicrophoneChannel(QVAudioSignalSource* source) {
  microphoneBuffer_.assign(static_cast<size_t>(blockFrames_) * 2, 0.0f);
  microphoneSource_ = source;
  return 1;
}

void CQVMixer::SetMasterFXChannel(QVAudioSignalSource* strip) { masterFx_.store(strip, std::memory_order_release); }

// ---- channel levels ------------------------------------------------------------------------

void CQVMixer::updateRampTarget(Channel& c) {
  // The 1.0 is added because a multiplicative ramp can neither reach nor leave zero. Silence is
  // therefore 1.0, the ramp's initial value, and gain 0.5 with both faders fully open gives 1.5.
  double target = static_cast<double>(c.gainFactor.load()) * c.faderLevel.load() * c.crossfaderLevel.load() + 1.0;
  c.ramp.published.store(target, std::memory_order_relaxed);
}

void CQVMixer::SetFadersTotalPositions(int positions) {
  positions = std::max(2, positions);
  // The range and its constant must be stored before the loop, since the setters called there read
  // both. Stored positions are reapplied as they are, not rescaled to the new range.
  faderPositions_ = positions;
  faderK_ = curveConstant(positions);
  for (int i = 0; i < channelCount(); ++i) {
    SetFaderPosition(i, channels_[i].faderPosition.load());
    SetCuePFLFaderPosition(i, channels_[i].cuePosition.load());
  }
  recomputeLevel(master_);
  recomputeLevel(monitor_);
  recomputeLevel(microphone_);
}

void CQVMixer::SetFaderPosition(int channel, int position) {
  if (!validChannel(channel)) return;
  Channel& c = channels_[channel];
  c.faderPosition = position;
  c.faderLevel = faderLevel(position, faderPositions_, faderK_);
  updateRampTarget(c);
}

void CQVMixer::SetCuePFLFaderPosition(int channel, int position) {
  if (!validChannel(channel)) return;
  Channel& c = channels_[channel];
  // SetCuePFLMixPosition writes the same cueLevel for channels with a crossfader side, so
  // whichever call comes later decides it.
  c.cuePosition = position;
  c.cueLevel = faderLevel(position, faderPositions_, faderK_);
}

void CQVMixer::SetChannelGain(int channel, float db) {
  if (!validChannel(channel)) return;
  Channel& c = channels_[channel];
  // 20 dB gives 10 and -20 dB gives 0.1. At or below kCutDb the factor is exactly zero, the value
  // GetChannelGain tests for because zero has no finite decibel figure.
  c.gainFactor = db <= kCutDb ? 0.0f : static_cast<float>(std::pow(10.0, db / 20.0));
  updateRampTarget(c);
}

float CQVMixer::GetChannelGain(int channel) const {
  if (!validChannel(channel)) return kSilenceDb;
  float factor = channels_[channel].gainFactor.load();
  return factor == 0.0f ? kZeroGainDb : fastLinearToDb(factor);
}

void CQVMixer::SetVetoPgmMix(int channel, int veto) {
  if (validChannel(channel)) channels_[channel].veto = veto;
}

float CQVMixer::crossfaderLevelOf(int channel) const {
  return validChannel(channel) ? channels_[channel].crossfaderLevel.load() : 0.0f;
}

float CQVMixer::cueLevelOf(int channel) const { return validChannel(channel) ? channels_[channel].cueLevel.load() : 0.0f; }

// ---- master, monitor, microphone ---------------------------------------------------------------

void CQVMixer::recomputeLevel(Level& l) {
  // Works from the stored position and gain together, so the two may be set in either order.
  l.level = positionAndGainLevel(l.position, faderPositions_, faderK_, l.gainDb);
}

void CQVMixer::setPosition(Level& l, int position) {
  l.position = position;
  recomputeLevel(l);
}

void CQVMixer::setGain(Level& l, float db) {
  l.gainDb = db;
  recomputeLevel(l);
}

void CQVMixer::SetMasterVolume(int position) { setPosition(master_, position); }
void CQVMixer::SetMonitorVolume(int position) { setPosition(monitor_, position); }
void CQVMixer::SetMicrophoneVolume(int position) { setPosition(microphone_, position); }
void CQVMixer::SetMasterGain(float db) { setGain(master_, db); }
void CQVMixer::SetMonitorGain(float db) { setGain(monitor_, db); }
void CQVMixer::SetMicrophoneGain(float db) { setGain(microphone_, db); }

void CQVMixer::SetMasterBalance(float balance) {
  balance = std::clamp(balance, -1.0f, 1.0f);
  balance_ = balance;
  // Only the side turned away from is lowered: balance 0.25 gives left 0.75 and right 1, and -1
  // gives left 1 and right 0.
  balanceLeft_ = balance > 0 ? 1.0f - balance : 1.0f;
  balanceRight_ = balance < 0 ? 1.0f + balance : 1.0f;
}

void CQVMixer::SetMonitorSplitMode(int mode) { monitorSplitMode_ = mode; }

void CQVMixer::SetEnableCrossfaderAndVolume(int on) { crossfaderAndVolumeOn_ = on; }

// ---- crossfader and headphone mix ------------------------------------------------------------

void CQVMixer::SetCrossfaderTotalPositions(int positions) {
  crossfaderPositions_ = std::max(2, positions);
  SetCrossfaderCurveStartPoint(crossfaderStart_, false);
}

void CQVMixer::SetCrossfaderCurveStartPoint(int start, bool custom) {
  customCurve_ = custom;
  int positions = crossfaderPositions_;
  // The upper limit keeps the divisor below at 2 or more: with 128 positions the highest start is
  // 125, and 127 - 125 = 2. A start of -1 is accepted but leaves crossfaderK_ as it was.
  if (start < -1 || start > positions - 3) return;
  crossfaderStart_ = start;
  // The constant is the factor per step that spans kLawRange between the start point and the last
  // position, 127 steps for start 0 of 128. The headphone mix uses it too, hence both apply calls.
  if (start != -1) crossfaderK_ = std::pow(kLawRange, 1.0 / (positions - 1 - start));
  applyCrossfader();
  applyCuePgm();
}

void CQVMixer::SetCrossfaderChannel(int sideA, int channel) {
  if (channel < 0 || channel >= channelCount()) return;
  // Side 0 is A and side 1 is B. The initial -1 means no side, and applyCrossfader leaves such a
  // channel at its full crossfader level of 1.
  channels_[channel].crossfaderSide = sideA != 0 ? 0 : 1;
  applyCrossfader();
}

void CQVMixer::SetCrossfaderPosition(int position) {
  crossfaderPosition_ = position;
  applyCrossfader();
}

void CQVMixer::applyCrossfader() {
  // Read once, so that all channels in this pass are computed for the same position even if
  // another call moves the crossfader meanwhile.
  int position = crossfaderPosition_;
  for (int i = 0; i < channelCount(); ++i) {
    Channel& c = channels_[i];
    int side = c.crossfaderSide;
    if (side < 0) continue;
    if (customCurve_)
      c.crossfaderLevel = customCurves_[side][static_cast<size_t>(std::clamp(position, 0, 127))];
    else
      c.crossfaderLevel = crossfaderLevel(side, position, crossfaderPositions_, crossfaderStart_, crossfaderK_);
    updateRampTarget(c);
  }
}

void CQVMixer::SetCuePgmMixPosition(int position) {
  cuePgmMixPosition_ = position;
  applyCuePgm();
}

void CQVMixer::applyCuePgm() {
  int m = cuePgmMixPosition_;
  int s = crossfaderStart_;
  int positions = crossfaderPositions_;
  // The two arguments mirror each other: with 128 positions and start 0, position 0 gives 0 for
  // cue and 127 for program, and position 127 swaps them.
  cueAmount_ = cueCurve(crossfaderK_, m - s);
  programAmount_ = cueCurve(crossfaderK_, positions - 1 - m - s);
}

void CQVMixer::SetCuePFLMixPosition(int position) {
  cuePflMixPosition_ = position;
  int s = crossfaderStart_;
  int positions = crossfaderPositions_;
  for (int i = 0; i < channelCount(); ++i) {
    Channel& c = channels_[i];
    int side = c.crossfaderSide;
    if (side < 0) continue;
    // Side A channels follow the position and side B channels its mirror image, so the control
    // fades the headphones from one side to the other.
    c.cueLevel = cueCurve(crossfaderK_, side == 0 ? position - s : positions - 1 - position - s);
  }
}

// ---- meters --------------------------------------------------------------------------------

void CQVMixer::Meter::add(float l, float r, int frames) {
  left.store(left.load(std::memory_order_relaxed) + l, std::memory_order_relaxed);
  right.store(right.load(std::memory_order_relaxed) + r, std::memory_order_relaxed);
  count.store(count.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
}

void CQVMixer::Meter::read(float& l, float& r) {
  // The count restarts at 1, not 0, so a read with no new frames never divides by zero; after 441
  // frames the sum is divided by 442.
  float n = static_cast<float>(count.load(std::memory_order_relaxed));
  float meanLeft = left.load(std::memory_order_relaxed) / n;
  float meanRight = right.load(std::memory_order_relaxed) / n;
  count.store(1, std::memory_order_relaxed);
  left.store(0.0f, std::memory_order_relaxed);
  right.store(0.0f, std::memory_order_relaxed);
  // Halving the decibels takes the square root of the mean: 0.25 reads about -6 dB instead of -12.
  // Reading also clears the sums, so a second reader would see only what came after the first.
  l = meanLeft > 0.0f ? fastLinearToDb(meanLeft) * 0.5f : kMeterFloorDb;
  r = meanRight > 0.0f ? fastLinearToDb(meanRight) * 0.5f : kMeterFloorDb;
}

void CQVMixer::VUGetMasterRms(float& left, float& right) { masterMeter_.read(left, right); }

void CQVMixer::VUGetMicrophoneRms(float& left, float& right) { microphoneMeter_.read(left, right); }

void CQVMixer::VUGetChannelRms(int channel, float& left, float& right) {
  if (!validChannel(channel)) {
    left = right = kSilenceDb;
    return;
  }
  channels_[channel].meter.read(left, right);
  // Adding decibels multiplies the metered level by the channel gain; the fader and crossfader are
  // not part of this reading.
  float gain = GetChannelGain(channel);
  left += gain;
  right += gain;
}
