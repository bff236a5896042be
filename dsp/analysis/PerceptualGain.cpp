#include "dsp/analysis/PerceptualGain.h"

#include <cmath>
#include <cstring>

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

}  // namespace

PerceptualGain::PerceptualGain() {
  std::memset(input_, 0, sizeof(input_));
  std::memset(yule_, 0, sizeof(yule_));
  std::memset(butter_, 0, sizeof(butter_));
  sum_ = DoublePair{0.0, 0.0};
  std::memset(titleHistogram_, 0, sizeof(titleHistogram_));
  std::memset(albumHistogram_, 0, sizeof(albumHistogram_));
  InitGainAnalysis(44100);
}

void PerceptualGain::clearHistories() {
  std::memset(input_, 0, sizeof(Pair) * ORDER);
  std::memset(yule_, 0, sizeof(Pair) * ORDER);
  std::memset(butter_, 0, sizeof(Pair) * ORDER);
  sum_ = DoublePair{0.0, 0.0};
  windowFilled_ = 0;
}

int PerceptualGain::ResetSampleFrequency(long rate) {
  int index = rateIndexOf(rate);
  if (index < 0) return 0;
  clearHistories();
  rateIndex_ = index;
  windowSamples_ = static_cast<int>(std::ceil(rate * 0.05));
  std::memset(titleHistogram_, 0, sizeof(titleHistogram_));
  return 1;
}

int PerceptualGain::InitGainAnalysis(long rate) {
  if (ResetSampleFrequency(rate) == 0) return 0;
  std::memset(albumHistogram_, 0, sizeof(albumHistogram_));
  return 1;
}

void PerceptualGain::filterChunk(int count) {
  Pair yk[21], bk[5];
  for (int t = 0; t < 21; ++t) yk[t] = Pair{} + YULE[rateIndex_][t];
  for (int t = 0; t < 5; ++t) bk[t] = Pair{} + BUTTER[rateIndex_][t];
  Pair const guard = Pair{} + DENORMAL_GUARD;
  auto const flushed = [&guard](Pair v) { return ((v < guard) & (v > -guard)) ? Pair{} : v; };
  const Pair* x = input_ + ORDER;
  Pair* y = yule_ + ORDER + windowFilled_;
  Pair* z = butter_ + ORDER + windowFilled_;
  DoublePair sum = sum_;
  for (int n = 0; n < count; ++n) {
    // Yule: the older terms first, so that only the last subtraction waits on the previous
    // sample's output. Then the high-pass on the Yule output.
    Pair feedForward = x[n] * yk[0];
    for (int t = 1; t <= 10; ++t) feedForward += x[n - t] * yk[2 * t];
    Pair feedBack = Pair{};
    for (int t = 10; t >= 2; --t) feedBack += y[n - t] * yk[2 * t - 1];
    Pair const yv = flushed((feedForward - feedBack) - y[n - 1] * yk[1]);
    y[n] = yv;
    Pair const zv = flushed((yv * bk[0] + y[n - 1] * bk[2] + y[n - 2] * bk[4] - z[n - 2] * bk[3]) - z[n - 1] * bk[1]);
    z[n] = zv;
    // Summed one sample at a time, in order, so that the window's total does not depend on
    // where the caller's blocks happened to split it.
    DoublePair const square = DoublePair{zv[0], zv[1]};
    sum += square * square;
  }
  sum_ = sum;
  // The last ORDER inputs become the next chunk's history.
  std::memmove(input_, input_ + count, ORDER * sizeof(Pair));
}

int PerceptualGain::AnalyzeSamples(const float* left, const float* right, unsigned long count,
                                   int channels) {
  if (count == 0) return 1;
  if (channels == 1) right = left;
  else if (channels != 2) return 0;
  if (left == nullptr || right == nullptr) return 0;

  unsigned long position = 0;
  unsigned long remaining = count;
  while (remaining > 0) {
    unsigned long chunk = static_cast<unsigned long>(windowSamples_ - windowFilled_);
    if (chunk > remaining) chunk = remaining;
    for (unsigned long i = 0; i < chunk; ++i)
      input_[ORDER + i] = Pair{left[position + i], right[position + i], 0.0f, 0.0f};
    filterChunk(static_cast<int>(chunk));
    remaining -= chunk;
    position += chunk;
    windowFilled_ += static_cast<int>(chunk);

    if (windowFilled_ == windowSamples_) {
      double meanSquare = (sum_[0] + sum_[1]) / windowSamples_ * 0.5 + 1e-37;
      double level = STEPS_PER_DB * 10.0 * std::log10(meanSquare);
      int entry = static_cast<int>(level);
      if (entry < 0) entry = 0;
      if (entry >= HISTOGRAM_ENTRIES) entry = HISTOGRAM_ENTRIES - 1;
      titleHistogram_[entry]++;
      sum_ = DoublePair{0.0, 0.0};
      std::memmove(yule_, yule_ + windowFilled_, ORDER * sizeof(Pair));
      std::memmove(butter_, butter_ + windowFilled_, ORDER * sizeof(Pair));
      windowFilled_ = 0;
    }
    if (windowFilled_ > windowSamples_) return 0;
  }
  return 1;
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
  float gain = analyzeResult(titleHistogram_, HISTOGRAM_ENTRIES);
  for (int i = 0; i < HISTOGRAM_ENTRIES; ++i) {
    albumHistogram_[i] += titleHistogram_[i];
    titleHistogram_[i] = 0;
  }
  clearHistories();
  return gain;
}
