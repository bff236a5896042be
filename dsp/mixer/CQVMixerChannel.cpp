/*
 * Pulls a block from a source and runs it in place through a chain of effects, first the built-in
 * slots and then a list of extra ones. One constant table decides which effect sits in which slot,
 * how it is prepared, and whether a control reaches its dry/wet mix or a numbered parameter.
 * Control calls send mixes and parameters straight to the effect, but leave starts, stops and
 * source changes as requests that GetSamples carries out at the next block. Strips enter
 * themselves in a global registry, so InitializeMixerChannels has to run before the first strip
 * that is to be counted.
 */
#include "dsp/mixer/CQVMixerChannel.h"

#include <cmath>
#include <string_view>

#include "common/QVPointerList.h"
#include "common/Utf8.h"
#include "dsp/effects/CEffect.h"
#include "dsp/effects/CEffectAmplitudes.h"
#include "dsp/effects/CEffectBeatSplice.h"
#include "dsp/effects/CEffectBitCrusher.h"
#include "dsp/effects/CEffectCutoffFilter.h"
#include "dsp/effects/CEffectEqualizerIIR.h"
#include "dsp/effects/CEffectFlangers.h"
#include "dsp/effects/CEffectPhaser.h"
#include "dsp/effects/CEffectReverbs.h"
#include "dsp/nreverb/CEffectPlateReverb.h"

namespace {

enum class FxType { Amplitudes, Flangers, PlateReverb, Reverbs, Phaser, Equaliser, BitCrusher, BeatSplice, Cutoff };

// Negative because 0 is a real parameter number and a real parameter value in the table below.
constexpr int kNone = -1;

// The caller takes ownership of the returned effect; the constructor puts it straight into a
// slot's smart pointer.
CEffect* makeEffect(FxType type, void* owner, QVAudioSignalSource* source) {
  switch (type) {
    case FxType::Amplitudes: return new CEffectAmplitudes(owner, source);
    case FxType::Flangers: return new CEffectFlangers(owner, source);
    case FxType::PlateReverb: return new CEffectPlateReverb(owner, source);
    case FxType::Reverbs: return new CEffectReverbs(owner, source);
    case FxType::Phaser: return new CEffectPhaser(owner, source);
    case FxType::Equaliser: return new CEffectEqualizerIIR(owner, source);
    case FxType::BitCrusher: return new CEffectBitCrusher(owner, source);
    case FxType::BeatSplice: return new CEffectBeatSplice(owner, source);
    case FxType::Cutoff: return new CEffectCutoffFilter(owner, source);
  }
  return nullptr;
}

// Effects take whole-number parameters, so knob values travel as thousandths: 0.25 becomes 250.
// The getters divide by 1000, and anything finer than three decimals is lost on the way.
int thousandths(float x) { return static_cast<int>(lrintf(x * 1000.0f)); }

// One built-in effect of a full strip: what it is, how it is set up before the strip goes
// live, whether the strip drives it by its dry/wet mix or by parameter 0, and which
// parameters the two knobs reach (kNone: no such knob).
struct SlotLayout {
  int slot;
  FxType type;
  int parameter10;  // set first: the cut-off filter's type
  // Tells apart slots that share a class: slots 2 to 7 are all Flangers and get 5, 0, 1, 2, 3 and
  // 4 here.
  int parameter0;
  // Set for the equaliser and slot 19; the constructor makes the others without calling start.
  bool startAtOnce;
  // Also picks the audio path: processDryWet when true, processNormal when false.
  bool dryWet;
  int knob1;
  int knob2;
};

// In the order the effects are made. Slots 12 to 14 and 20 to 31 stay empty. The deck effects
// the application drives are 0 "Beat Waw", 1 "Autopan", 4 "Flanger", 6 "Tremolo", 7 "Robot
// Delay", 8 "Reverb", 9 "Echo", 15 "Bit Crusher", 17 "LP Cutoff", 18 "HP Cutoff"; 19 is the
// deck filter knob and 11 the equaliser.
constexpr SlotLayout kLayout[] = {
    {0, FxType::Amplitudes, kNone, 0, false, true, 1, kNone},
    {1, FxType::Amplitudes, kNone, 1, false, true, 1, kNone},
    {2, FxType::Flangers, kNone, 5, false, true, kNone, kNone},
    {3, FxType::Flangers, kNone, 0, false, true, kNone, kNone},
    {4, FxType::Flangers, kNone, 1, false, true, 1, 2},
    {5, FxType::Flangers, kNone, 2, false, true, kNone, kNone},
    {6, FxType::Flangers, kNone, 3, false, true, 1, 2},
    {7, FxType::Flangers, kNone, 4, false, true, 1, kNone},
    {8, FxType::PlateReverb, kNone, kNone, false, true, 1, 2},
    {9, FxType::Reverbs, kNone, 1, false, true, 1, 2},
    {10, FxType::Phaser, kNone, kNone, false, true, 0, kNone},
    {11, FxType::Equaliser, kNone, kNone, true, false, kNone, kNone},
    {19, FxType::Cutoff, 0, kNone, true, false, 1, kNone},
    {17, FxType::Cutoff, 1, 0, false, false, 1, kNone},
    {18, FxType::Cutoff, 2, 0, false, false, 1, kNone},
    {15, FxType::BitCrusher, kNone, 0, false, false, kNone, kNone},
    {16, FxType::BeatSplice, kNone, kNone, false, false, kNone, kNone},
};

// Searches by slot number because the table is not in slot order (19 stands before 17). Empty and
// out-of-range slots give null, so callers may pass any number.
SlotLayout const* layoutOf(int slot) {
  for (SlotLayout const& l : kLayout)
    if (l.slot == slot) return &l;
  return nullptr;
}

// Knob k (1 or 2) of a slot: the parameter it reaches, kNone when the slot has no such knob.
int knobParameter(int slot, int knob) {
  SlotLayout const* l = layoutOf(slot);
  if (l == nullptr) return kNone;
  return knob == 1 ? l->knob1 : l->knob2;
}

// The strips' registry; made and deleted on the main thread, its lock orders the strips'
// own insertions and removals.
CQVPointerList* gMixerChannels = nullptr;

}  // namespace

bool CQVMixerChannel::SlotUsesDryWet(int slot) {
  SlotLayout const* l = layoutOf(slot);
  return l != nullptr && l->dryWet;
}

CQVMixerChannel::CQVMixerChannel(QVAudioSignalSource* source, void* owner, int kind)
    : extraEffects_(std::make_unique<CQVPointerList>(0)), kind_(kind), owner_(owner) {
  source_.store(source, std::memory_order_relaxed);
  // A strip of another kind keeps all its slots empty. The slot controls then return early, and
  // only the extra effects can process its sound.
  if (kind == kFullStrip) {
    for (SlotLayout const& l : kLayout) {
      CEffect* fx = makeEffect(l.type, owner, source);
      if (l.parameter10 != kNone) fx->setparam(10, l.parameter10);
      if (l.parameter0 != kNone) fx->setparam(0, l.parameter0);
      if (l.startAtOnce) fx->start();
      slots_[l.slot].reset(fx);
    }
    for (int slot = 0; slot < kSlots; ++slot) {
      // Every built-in effect except the equaliser begins with its mix at zero, including those
      // the strip drives by parameter 0.
      if (slots_[slot] && slot != kEqSlot) slots_[slot]->setdrywetmix(0.0f);
      // Cached per slot so that the audio thread need not search the table in every block.
      usesDryWet_[slot] = SlotUsesDryWet(slot);
    }
  }
  // Comes last, so the registry never lists a strip whose slots are still being filled.
  if (gMixerChannels != nullptr) gMixerChannels->InsertElement(this, 0, 0, -1, 0);
}

CQVMixerChannel::~CQVMixerChannel() {
  if (gMixerChannels != nullptr) {
    int const position = gMixerChannels->FindElementNumber(this);
    // A strip made while no registry existed is not in the list, so its position must be checked
    // before removal.
    if (position >= 0) gMixerChannels->RemoveElement(position, 0);
  }
  void* pointer = nullptr;
  int tagA = 0, tagB = 0;
  extraEffects_->StartEnum(1);
  while (extraEffects_->GetNextElement(pointer, tagA, tagB, 1)) delete static_cast<CEffect*>(pointer);
  extraEffects_->EndEnum(1);
}

CEffect* CQVMixerChannel::GetFx(int slot) const {
  return slot >= 0 && slot < kSlots ? slots_[slot].get() : nullptr;
}

// ---- audio thread ----------------------------------------------------------------------------

void CQVMixerChannel::GetSamples(float* samples, int frames) {
  // The exchange takes a waiting source exactly once. It comes before the frame check, so even an
  // empty block completes the switch.
  if (QVAudioSignalSource* next = pendingSource_.exchange(nullptr, std::memory_order_acq_rel))
    source_.store(next, std::memory_order_release);
  if (frames <= 0) return;
  QVAudioSignalSource* source = source_.load(std::memory_order_acquire);
  float bpm = 0.0f;
  // Without a source the samples already in the buffer go through the effects with a tempo of 0,
  // which is how a strip can process a bus in place.
  if (source != nullptr) {
    source->GetSamples(samples, frames);
    bpm = source->GetCurrentBPM();
  }
  // A tiny offset on both channels keeps decaying filter and reverb tails out of the denormal
  // range, where arithmetic is very slow on many processors.
  for (int i = 0; i < 2 * frames; ++i) samples[i] += kDenormalOffset;
  processEffects(samples, frames, bpm);
}

void CQVMixerChannel::processEffects(float* samples, int frames, float bpm) {
  auto* block = reinterpret_cast<float(*)[2]>(samples);
  // Slots run in number order, not in the order of the table, and each effect hears the output of
  // the one before: the equaliser in slot 11 feeds the cut-off filters in 17 to 19.
  for (int slot = 0; slot < kSlots; ++slot) {
    CEffect* fx = slots_[slot].get();
    if (fx == nullptr) continue;
    // The plain load spares idle slots an atomic exchange in every block. The exchange then takes
    // whichever request is newest and clears it, so a request posted between the two steps is not
    // lost.
    if (runRequest_[slot].load(std::memory_order_relaxed) != kNoRequest) {
      int const request = runRequest_[slot].exchange(kNoRequest, std::memory_order_acquire);
      // Starting and stopping here, between blocks, means the strip never does either while the
      // same effect is processing, and a start already counts for this block.
      if (request == kStartRequest) fx->start();
      else if (request == kStopRequest) fx->stop();
    }
    if (usesDryWet_[slot]) fx->processDryWet(block, frames, bpm);
    else fx->processNormal(block, frames, bpm);
  }
  // Extra effects follow all slots and are always run through their dry/wet mix. Each StartEnum
  // needs its EndEnum, so do not leave the loop by returning.
  void* pointer = nullptr;
  int tagA = 0, tagB = 0;
  extraEffects_->StartEnum(1);
  while (extraEffects_->GetNextElement(pointer, tagA, tagB, 1))
    static_cast<CEffect*>(pointer)->processDryWet(block, frames, bpm);
  extraEffects_->EndEnum(1);
}

void CQVMixerChannel::GetSamplesShort(short*, int) {}

void CQVMixerChannel::BeforeGetSamples(int pass) {
  // Asks the source in use now; one handed to ChangeSource is not reached until GetSamples has
  // adopted it. The tempo, position and length queries below behave the same way.
  if (QVAudioSignalSource* s = source_.load(std::memory_order_acquire)) s->BeforeGetSamples(pass);
}

float CQVMixerChannel::GetCurrentBPM() {
  QVAudioSignalSource* s = source_.load(std::memory_order_acquire);
  return s != nullptr ? s->GetCurrentBPM() : 0.0f;
}

int CQVMixerChannel::GetCurrentPos() {
  QVAudioSignalSource* s = source_.load(std::memory_order_acquire);
  return s != nullptr ? s->GetCurrentPos() : 0;
}

int CQVMixerChannel::GetLength() {
  QVAudioSignalSource* s = source_.load(std::memory_order_acquire);
  // -1 marks a missing source, which a length of 0 could not do.
  return s != nullptr ? s->GetLength() : -1;
}

void CQVMixerChannel::ChangeSource(QVAudioSignalSource* source) {
  // Only leaves the pointer for the next GetSamples, so the old source must stay alive until that
  // has run. Of two calls before a block the later wins. Null means nothing is waiting, so passing
  // null keeps the current source.
  pendingSource_.store(source, std::memory_order_release);
}

// ---- controls ----------------------------------------------------------------------------------

CEffect* CQVMixerChannel::equaliser() const { return slots_[kEqSlot].get(); }

void CQVMixerChannel::sendBand(int band) const {
  // Bands count from 1 and the arrays from 0. A killed band sends kKillDb whatever its knob says;
  // otherwise the level is rounded to whole decibels, so 2.6 is sent as 3. Callers must have
  // checked the band and the equaliser.
  int const dB = kill_[band - 1].load(std::memory_order_relaxed) != 0
                     ? kKillDb
                     : static_cast<int>(lrintf(eqDb_[band - 1].load(std::memory_order_relaxed)));
  equaliser()->setparam(band, dB);
}

void CQVMixerChannel::SetEq(int band, float dB) {
  CEffect* eq = equaliser();
  if (eq == nullptr || !validBand(band)) return;
  if (!eq->isRunning()) runRequest_[kEqSlot].store(kStartRequest, std::memory_order_release);
  eqDb_[band - 1].store(dB, std::memory_order_relaxed);
  // While a band is killed the new level is only remembered. Setting 4 dB during a kill is not
  // heard until SetEqKill(band, 0) sends it.
  if (kill_[band - 1].load(std::memory_order_relaxed) == 0) sendBand(band);
}

void CQVMixerChannel::SetEqKill(int band, int kill) {
  CEffect* eq = equaliser();
  if (eq == nullptr || !validBand(band)) return;
  if (!eq->isRunning()) runRequest_[kEqSlot].store(kStartRequest, std::memory_order_release);
  // Must be stored before sendBand, which reads it to choose between the kill level and the
  // remembered one.
  kill_[band - 1].store(kill, std::memory_order_relaxed);
  sendBand(band);
}

float CQVMixerChannel::GetEq(int band) const {
  if (equaliser() == nullptr || !validBand(band)) return 0.0f;
  // A killed band reports kKilledDb instead of the level it will return to; an open band reports
  // the level as set, before rounding.
  if (kill_[band - 1].load(std::memory_order_relaxed) != 0) return kKilledDb;
  return eqDb_[band - 1].load(std::memory_order_relaxed);
}

void CQVMixerChannel::SetFxDryWet(int slot, float x) {
  CEffect* fx = GetFx(slot);
  if (fx == nullptr) return;
  // For a slot without a mix the same control writes parameter 0, so 0.5 on slot 17 sends 500.
  // GetFxDryWet makes the same choice, so the two must stay in step.
  if (SlotUsesDryWet(slot)) fx->setdrywetmix(x);
  else fx->setparam(0, thousandths(x));
}

float CQVMixerChannel::GetFxDryWet(int slot) const {
  CEffect* fx = GetFx(slot);
  if (fx == nullptr) return 0.0f;
  if (SlotUsesDryWet(slot)) return fx->getdrywetmix();
  return static_cast<float>(fx->getparam(0)) / 1000.0f;
}

void CQVMixerChannel::setKnob(int slot, int knob, float x) {
  int const parameter = knobParameter(slot, knob);
  // The test is against kNone, not zero, because knob 1 of slot 10 reaches parameter 0. A knob the
  // slot lacks is ignored here and reads 0 in getKnob.
  if (GetFx(slot) != nullptr && parameter != kNone) slots_[slot]->setparam(parameter, thousandths(x));
}

float CQVMixerChannel::getKnob(int slot, int knob) const {
  int const parameter = knobParameter(slot, knob);
  if (GetFx(slot) == nullptr || parameter == kNone) return 0.0f;
  return static_cast<float>(slots_[slot]->getparam(parameter)) / 1000.0f;
}

void CQVMixerChannel::SetFxParam1(int slot, float x) { setKnob(slot, 1, x); }
void CQVMixerChannel::SetFxParam2(int slot, float x) { setKnob(slot, 2, x); }
float CQVMixerChannel::GetFxParam1(int slot) const { return getKnob(slot, 1); }
float CQVMixerChannel::GetFxParam2(int slot) const { return getKnob(slot, 2); }

int CQVMixerChannel::GetFxParamValueUnit(int slot, int parameter, char* text, size_t textBytes, bool blank) const {
  if (text == nullptr || textBytes == 0) return 0;
  // Done before the first early return, so a missing effect leaves an empty string and not the
  // caller's old text.
  text[0] = '\0';
  CEffect* fx = GetFx(slot);
  if (fx == nullptr) return 0;
  // Each field is far larger than any effect writes (the cut-off filter needs 16 bytes).
  char name[64] = {}, value[64] = {}, unit[64] = {};
  bool const filled = fx->getparamdetails(parameter, name, value, unit) != 0;
  size_t used = utf8::copyBounded(text, textBytes, value);
  if (!filled) return 0;
  // Builds value, optional space, unit: "50" and "%" become "50 %" with blank set and "50%"
  // without. The result is 0 on every path, so callers have to look at the text.
  if (blank) used += utf8::copyBounded(text + used, textBytes - used, " ");
  utf8::copyBounded(text + used, textBytes - used, unit);
  return 0;
}

void CQVMixerChannel::EnableFx(int slot, int on, int useDryWet) {
  CEffect* fx = GetFx(slot);
  if (fx == nullptr) return;
  // EnableFx(8, 1, 1) sets the mix of slot 8 to 1.0 and requests no start. EnableFx(17, 1, 1)
  // posts a start request, since slot 17 has no mix to drive.
  bool const byDryWet = useDryWet != 0 && SlotUsesDryWet(slot);
  // A slot holds one request, so turning an effect on and off again before the next block leaves
  // only the stop.
  if (byDryWet) fx->setdrywetmix(on != 0 ? 1.0f : 0.0f);
  else runRequest_[slot].store(on != 0 ? kStartRequest : kStopRequest, std::memory_order_release);
}

// ---- registry ----------------------------------------------------------------------------------

void InitializeMixerChannels() {
  if (gMixerChannels == nullptr) gMixerChannels = new CQVPointerList(1);
}

void DeinitializeMixerChannels() {
  delete gMixerChannels;
  // Cleared because strips test this pointer: one destroyed after the registry then skips its
  // removal.
  gMixerChannels = nullptr;
}

// -1 means there is no registry, as distinct from 0 for an empty one.
int MixerChannelsCount() { return gMixerChannels != nullptr ? gMixerChannels->Count() : -1; }
