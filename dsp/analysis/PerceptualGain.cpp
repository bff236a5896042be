#include "dsp/analysis/PerceptualGain.h"

#include "platform/dsp/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int YULE_TAPS = 21;
constexpr int BUTTER_TAPS = 5;
constexpr int RATE_COUNT = 9;

// Rates in the order of the coefficient rows below.
constexpr long RATES[RATE_COUNT] = {48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

// The equal-loudness (10th-order Yule-Walker) and high-pass (2nd-order Butterworth) filters
// of the ReplayGain 1.0 proposal, one row per rate, interleaved as b0, a1, b1, a2, b2, ...
// These published values are what makes our gains agree with every other ReplayGain tool.
constexpr float YULE[RATE_COUNT][YULE_TAPS] = {
    {0.03857599435200f, -3.84664617118067f, -0.02160367184185f, 7.81501653005538f,
     -0.00123395316851f, -11.34170355132042f, -0.00009291677959f, 13.05504219327545f,
     -0.01655260341619f, -12.28759895145294f, 0.02161526843274f, 9.48293806319790f,
     -0.02074045215285f, -5.87257861775999f, 0.00594298065125f, 2.75465861874613f,
     0.00306428023191f, -0.86984376593551f, 0.00012025322027f, 0.13919314567432f,
     0.00288463683916f},
    {0.05418656406430f, -3.47845948550071f, -0.02911007808948f, 6.36317777566148f,
     -0.00848709379851f, -8.54751527471874f, -0.00851165645469f, 9.47693607801280f,
     -0.00834990904936f, -8.81498681370155f, 0.02245293253339f, 6.85401540936998f,
     -0.02596338512915f, -4.39470996079559f, 0.01624864962975f, 2.19611684890774f,
     -0.00240879051584f, -0.75104302451432f, 0.00674613682247f, 0.13149317958808f,
     -0.00187763777362f},
    {0.15457299681924f, -2.37898834973084f, -0.09331049056315f, 2.84868151156327f,
     -0.06247880153653f, -2.64577170229825f, 0.02163541888798f, 2.23697657451713f,
     -0.05588393329856f, -1.67148153367602f, 0.04781476674921f, 1.00595954808547f,
     0.00222312597743f, -0.45953458054983f, 0.03174092540049f, 0.16378164858596f,
     -0.01390589421898f, -0.05032077717131f, 0.00651420667831f, 0.02347897407020f,
     -0.00881362733839f},
    {0.30296907319327f, -1.61273165137247f, -0.22613988682123f, 1.07977492259970f,
     -0.08587323730772f, -0.25656257754070f, 0.03282930172664f, -0.16276719120440f,
     -0.00915702933434f, -0.22638893773906f, -0.02364141202522f, 0.39120800788284f,
     -0.00584456039913f, -0.22138138954925f, 0.06276101321749f, 0.04500235387352f,
     -0.00000828086748f, 0.02005851806501f, 0.00205861885564f, 0.00302439095741f,
     -0.02950134983287f},
    {0.33642304856132f, -1.49858979367799f, -0.25572241425570f, 0.87350271418188f,
     -0.11828570177555f, 0.12205022308084f, 0.11921148675203f, -0.80774944671438f,
     -0.07834489609479f, 0.47854794562326f, -0.00469977914380f, -0.12453458140019f,
     -0.00589500224440f, -0.04067510197014f, 0.05724228140351f, 0.08333755284107f,
     0.00832043980773f, -0.04237348025746f, -0.01635381384540f, 0.02977207319925f,
     -0.01760176568150f},
    {0.44915256608450f, -0.62820619233671f, -0.14351757464547f, 0.29661783706366f,
     -0.22784394429749f, -0.37256372942400f, -0.01419140100551f, 0.00213767857124f,
     0.04078262797139f, -0.42029820170918f, -0.12398163381748f, 0.22199650564824f,
     0.04097565135648f, 0.00613424350682f, 0.10478503600251f, 0.06747620744683f,
     -0.01863887810927f, 0.05784820375801f, -0.03193428438915f, 0.03222754072173f,
     0.00541907748707f},
    {0.56619470757641f, -1.04800335126349f, -0.75464456939302f, 0.29156311971249f,
     0.16242137742230f, -0.26806001042947f, 0.16744243493672f, 0.00819999645858f,
     -0.18901604199609f, 0.45054734505008f, 0.30931782841830f, -0.33032403314006f,
     -0.27562961986224f, 0.06739368333110f, 0.00647310677246f, -0.04784254229033f,
     0.08647503780351f, 0.01639907836189f, -0.03788984554840f, 0.01807364323573f,
     -0.00588215443421f},
    {0.58100494960553f, -0.51035327095184f, -0.53174909058578f, -0.31863563325245f,
     -0.14289799034253f, -0.20256413484477f, 0.17520704835522f, 0.14728154134330f,
     0.02377945217615f, 0.38952639978999f, 0.15558449135573f, -0.23313271880868f,
     -0.25344790059353f, -0.05246019024463f, 0.01628462406333f, -0.02505961724053f,
     0.06920467763959f, 0.02442357316099f, -0.03721611395801f, 0.01818801111503f,
     -0.00749618797172f},
    {0.53648789255105f, -0.25049871956020f, -0.42163034350696f, -0.43193942311114f,
     -0.00275953611929f, -0.03424681017675f, 0.04267842219415f, -0.04678328784242f,
     -0.10214864179676f, 0.26408300200955f, 0.14590772289388f, 0.15113130533216f,
     -0.02459864859345f, -0.17556493366449f, -0.11202315195388f, -0.18823009262115f,
     -0.04060034127000f, 0.05477720428674f, 0.04788665548180f, 0.04704409688120f,
     -0.02217936801134f},
};

constexpr float BUTTER[RATE_COUNT][BUTTER_TAPS] = {
    {0.98621192462708f, -1.97223372919527f, -1.97242384925416f, 0.97261396931306f, 0.98621192462708f},
    {0.98500175787242f, -1.96977855582618f, -1.97000351574484f, 0.97022847566350f, 0.98500175787242f},
    {0.97938932735214f, -1.95835380975398f, -1.95877865470428f, 0.95920349965459f, 0.97938932735214f},
    {0.97531843204928f, -1.95002759149878f, -1.95063686409857f, 0.95124613669835f, 0.97531843204928f},
    {0.97316523498161f, -1.94561023566527f, -1.94633046996323f, 0.94705070426118f, 0.97316523498161f},
    {0.96454515552826f, -1.92783286977036f, -1.92909031105652f, 0.93034775234268f, 0.96454515552826f},
    {0.96009142950541f, -1.91858953033784f, -1.92018285901082f, 0.92177618768381f, 0.96009142950541f},
    {0.95856916599601f, -1.91542108074780f, -1.91713833199203f, 0.91885558323625f, 0.95856916599601f},
    {0.94597685600279f, -1.88903307939452f, -1.89195371200558f, 0.89487434461664f, 0.94597685600279f},
};

constexpr double PINK_REFERENCE_DB = 64.82;
constexpr double STEPS_PER_DB = 100.0;
// The loudest 5 % of the windows decide (the 95th percentile). Written as 0.05 rather than
// 1 - 0.95, which is a hair above 0.05 in binary and would round some counts up.
constexpr double RMS_TOP_SHARE = 0.05;

// Filter states decaying after the music stops would sink into denormal floats, which cost
// the processor tens of times more per operation. Values this small (the samples are in the
// 16-bit range) add nothing to any window's level, so they are flushed to zero.
constexpr float DENORMAL_GUARD = 1e-30f;

int rateIndexOf(long rate) {
  for (int i = 0; i < RATE_COUNT; ++i)
    if (RATES[i] == rate) return i;
  return -1;
}

// The two channels of four segments, side by side: the lanes of one step of the filters.
constexpr int kLaneCount = 2 * PerceptualGain::SEGMENTS;
using Lanes = float __attribute__((vector_size(4 * kLaneCount)));
// Steps of zeros before the first: the longest filter's history.
constexpr int kHistory = 10;
constexpr size_t kLanesAlignment = 64;

// Room for the input, the Yule output and the high-pass output of one group's steps, zeroed
// (the history steps stay zero), aligned for the widest vectors: a build for plain x86-64 gives
// the lanes' type a 16-byte alignment, while its clone for AVX2 reads them 32 bytes at a time.
float* allocateLanes() {
  size_t const bytes = 3 * sizeof(Lanes) * (kHistory + PerceptualGain::WARM_UP_SAMPLES + PerceptualGain::SEGMENT_SAMPLES);
  void* p = std::aligned_alloc(kLanesAlignment, bytes);
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, bytes);
  return static_cast<float*>(p);
}

// The equal-loudness filter, then the high-pass on its output, for `steps` steps of all lanes
// from rest; x, y and z have kHistory zero steps before step 0. Each lane computes exactly what
// a single channel's run computes.
VM_VECTOR_CLONES void filterLanes(const Lanes* x, Lanes* y, Lanes* z, int steps, const float* yule,
                                  const float* butter) {
  Lanes yk[21], bk[5];
  for (int t = 0; t < 21; ++t) yk[t] = Lanes{} + yule[t];
  for (int t = 0; t < 5; ++t) bk[t] = Lanes{} + butter[t];
  Lanes const guard = Lanes{} + DENORMAL_GUARD;
  auto const flushed = [&guard](Lanes v) { return ((v < guard) & (v > -guard)) ? Lanes{} : v; };
  for (int n = 0; n < steps; ++n) {
    // Yule: the older terms first, so that only the last subtraction waits on the previous
    // step's output. Then the high-pass on the Yule output.
    Lanes feedForward = x[n] * yk[0];
    for (int t = 1; t <= 10; ++t) feedForward += x[n - t] * yk[2 * t];
    Lanes feedBack = Lanes{};
    for (int t = 10; t >= 2; --t) feedBack += y[n - t] * yk[2 * t - 1];
    Lanes const yv = flushed((feedForward - feedBack) - y[n - 1] * yk[1]);
    y[n] = yv;
    z[n] = flushed((yv * bk[0] + y[n - 1] * bk[2] + y[n - 2] * bk[4] - z[n - 2] * bk[3]) - z[n - 1] * bk[1]);
  }
}

// A whole group's steps: every segment has every step, so each step's lanes are built in
// registers and stored at once.
VM_VECTOR_CLONES void interleaveWholeGroup(const float* __restrict left, const float* __restrict right,
                                           Lanes* __restrict x, int steps) {
  constexpr int S = PerceptualGain::SEGMENT_SAMPLES;
  for (int i = 0; i < steps; ++i)
    x[i] = Lanes{left[i],         right[i],         left[S + i],     right[S + i],
                 left[2 * S + i], right[2 * S + i], left[3 * S + i], right[3 * S + i]};
}

// The steps of the last, partial group: lanes of segments past the samples read zeros.
void interleavePartialGroup(const float* left, const float* right, float* lanes, int steps, int count) {
  std::memset(lanes, 0, sizeof(Lanes) * static_cast<size_t>(steps));
  for (int k = 0; k * PerceptualGain::SEGMENT_SAMPLES < count; ++k) {
    int const available = std::min(steps, PerceptualGain::WARM_UP_SAMPLES + count - k * PerceptualGain::SEGMENT_SAMPLES);
    const float* l = left + k * PerceptualGain::SEGMENT_SAMPLES;
    const float* r = right + k * PerceptualGain::SEGMENT_SAMPLES;
    for (int i = 0; i < available; ++i) {
      lanes[kLaneCount * i + 2 * k] = l[i];
      lanes[kLaneCount * i + 2 * k + 1] = r[i];
    }
  }
}

// Adds the squares of steps [from, end) of one segment's left and right lanes (`lanes` points at
// the segment's left lane of step 0) to the two sums. Four running sums a channel, so that the
// additions do not wait on each other; a square of a float is exact in double, and the order
// changes a sum only in its last bits, far below the 0.01 dB steps of the histogram.
// The sums are named variables rather than an array: an array indexed in the loop stays in
// memory, and every addition then waits for the store of the one before it.
void sumSquares(const float* lanes, int from, int end, double& left, double& right) {
  double l0 = 0.0, l1 = 0.0, l2 = 0.0, l3 = 0.0, r0 = 0.0, r1 = 0.0, r2 = 0.0, r3 = 0.0;
  auto const square = [lanes](int step, int channel) {
    double const v = lanes[kLaneCount * step + channel];
    return v * v;
  };
  int i = from;
  for (; i + 4 <= end; i += 4) {
    l0 += square(i, 0), r0 += square(i, 1);
    l1 += square(i + 1, 0), r1 += square(i + 1, 1);
    l2 += square(i + 2, 0), r2 += square(i + 2, 1);
    l3 += square(i + 3, 0), r3 += square(i + 3, 1);
  }
  for (; i < end; ++i) l0 += square(i, 0), r0 += square(i, 1);
  left += (l0 + l1) + (l2 + l3);
  right += (r0 + r1) + (r2 + r3);
}

}  // namespace

PerceptualGain::PerceptualGain()
    : left_(new float[WARM_UP_SAMPLES + GROUP_SAMPLES]()),
      right_(new float[WARM_UP_SAMPLES + GROUP_SAMPLES]()),
      titleHistogram_(new uint32_t[HISTOGRAM_ENTRIES]()),
      albumHistogram_(new uint32_t[HISTOGRAM_ENTRIES]()),
      lanes_(allocateLanes()) {
  InitGainAnalysis(44100);
}

PerceptualGain::~PerceptualGain() = default;

void PerceptualGain::Free::operator()(void* p) const { std::free(p); }

void PerceptualGain::clearTitle() {
  std::fill(left_.get(), left_.get() + WARM_UP_SAMPLES, 0.0f);
  std::fill(right_.get(), right_.get() + WARM_UP_SAMPLES, 0.0f);
  waiting_ = 0;
  windows_ = Windows();
}

int PerceptualGain::ResetSampleFrequency(long rate) {
  int index = rateIndexOf(rate);
  if (index < 0) return 0;
  clearTitle();
  rateIndex_ = index;
  windowSamples_ = static_cast<int>(std::ceil(rate * 0.05));
  std::fill(titleHistogram_.get(), titleHistogram_.get() + HISTOGRAM_ENTRIES, 0u);
  return 1;
}

int PerceptualGain::InitGainAnalysis(long rate) {
  if (ResetSampleFrequency(rate) == 0) return 0;
  std::fill(albumHistogram_.get(), albumHistogram_.get() + HISTOGRAM_ENTRIES, 0u);
  return 1;
}

void PerceptualGain::filterGroup(int count, Windows& windows, uint32_t* histogram, float* scratch) const {
  if (count <= 0) return;
  int const segments = (count + SEGMENT_SAMPLES - 1) / SEGMENT_SAMPLES;
  int const steps = WARM_UP_SAMPLES + std::min(count, SEGMENT_SAMPLES);
  size_t const stride = kHistory + WARM_UP_SAMPLES + SEGMENT_SAMPLES;
  auto* x = reinterpret_cast<Lanes*>(scratch) + kHistory;
  Lanes* y = x + stride;
  Lanes* z = y + stride;
  // Step i of segment k reads sample k x 8192 + i of the buffer, whose first 1536 samples are
  // the input before the group: each segment starts on the 1536 samples before it. Lanes of
  // segments past the samples read zeros.
  if (count == GROUP_SAMPLES) {
    interleaveWholeGroup(left_.get(), right_.get(), x, steps);
  } else {
    interleavePartialGroup(left_.get(), right_.get(), reinterpret_cast<float*>(x), steps, count);
  }
  filterLanes(x, y, z, steps, YULE[rateIndex_], BUTTER[rateIndex_]);
  // The windows, in the order of the samples: one sum of squares a channel in double precision.
  const float* filtered = reinterpret_cast<const float*>(z);
  double sumLeft = windows.sumLeft, sumRight = windows.sumRight;
  int filled = windows.filled;
  for (int k = 0; k < segments; ++k) {
    int const length = std::min(SEGMENT_SAMPLES, count - k * SEGMENT_SAMPLES);
    for (int i = WARM_UP_SAMPLES; i < WARM_UP_SAMPLES + length;) {
      int const chunk = std::min(WARM_UP_SAMPLES + length - i, windowSamples_ - filled);
      sumSquares(filtered + 2 * k, i, i + chunk, sumLeft, sumRight);
      i += chunk;
      filled += chunk;
      if (filled == windowSamples_) {
        double const meanSquare = (sumLeft + sumRight) / windowSamples_ * 0.5 + 1e-37;
        int entry = static_cast<int>(STEPS_PER_DB * 10.0 * std::log10(meanSquare));
        histogram[std::clamp(entry, 0, HISTOGRAM_ENTRIES - 1)]++;
        sumLeft = sumRight = 0.0;
        filled = 0;
      }
    }
  }
  windows = {sumLeft, sumRight, filled};
}

int PerceptualGain::AnalyzeSamples(const float* left, const float* right, unsigned long count,
                                   int channels) {
  if (count == 0) return 1;
  if (channels == 1) right = left;
  else if (channels != 2) return 0;
  if (left == nullptr || right == nullptr) return 0;
  while (count > 0) {
    auto const take = static_cast<int>(std::min<unsigned long>(count, static_cast<unsigned long>(GROUP_SAMPLES - waiting_)));
    std::copy_n(left, take, left_.get() + WARM_UP_SAMPLES + waiting_);
    std::copy_n(right, take, right_.get() + WARM_UP_SAMPLES + waiting_);
    left += take, right += take;
    count -= static_cast<unsigned long>(take);
    waiting_ += take;
    if (waiting_ == GROUP_SAMPLES) {
      filterGroup(GROUP_SAMPLES, windows_, titleHistogram_.get(), lanes_.get());
      // The group's last samples are what the next group's first segment starts on.
      std::copy_n(left_.get() + GROUP_SAMPLES, WARM_UP_SAMPLES, left_.get());
      std::copy_n(right_.get() + GROUP_SAMPLES, WARM_UP_SAMPLES, right_.get());
      waiting_ = 0;
    }
  }
  return 1;
}

std::vector<uint32_t> PerceptualGain::titleHistogram() const {
  std::vector<uint32_t> histogram(titleHistogram_.get(), titleHistogram_.get() + HISTOGRAM_ENTRIES);
  // Its own scratch: a look at the histogram leaves the object as it was.
  std::unique_ptr<float[], Free> const scratch(allocateLanes());
  Windows windows = windows_;
  filterGroup(waiting_, windows, histogram.data(), scratch.get());
  return histogram;
}

float PerceptualGain::analyzeResult(const uint32_t* histogram, unsigned long length) {
  if (histogram == nullptr || length == 0) return GAIN_NOT_ENOUGH_SAMPLES;
  uint64_t total = 0;
  for (unsigned long i = 0; i < length; ++i) total += histogram[i];
  if (total == 0) return GAIN_NOT_ENOUGH_SAMPLES;

  int64_t upper = static_cast<int64_t>(std::ceil(static_cast<double>(total) * RMS_TOP_SHARE));
  unsigned long i = length;
  while (i-- > 0) {
    upper -= histogram[i];
    if (upper <= 0) break;
  }
  // The loudest windows sit in the floor entry (an RMS below one 16-bit step): the track is
  // digital silence, whose "gain" of +64.82 dB would blast whatever is played after it.
  if (i == 0) return GAIN_SILENCE;
  return static_cast<float>(PINK_REFERENCE_DB - static_cast<double>(i) / STEPS_PER_DB);
}

float PerceptualGain::GetTitleGain() {
  filterGroup(waiting_, windows_, titleHistogram_.get(), lanes_.get());
  float gain = analyzeResult(titleHistogram_.get(), HISTOGRAM_ENTRIES);
  for (int i = 0; i < HISTOGRAM_ENTRIES; ++i) {
    albumHistogram_[i] += titleHistogram_[i];
    titleHistogram_[i] = 0;
  }
  clearTitle();
  return gain;
}
