// The fine-grained level of a track that places its beats on their attacks: the peak magnitude
// of every 25 frames (0.57 ms), of the mono mixdown and of its first difference (its highs), and
// the mean square of every 100 frames (one per hop), at full scale 1.0.
//
// The analysers' per-hop arrays are coarse (2.27 ms a value) and their onset curves trail an
// attack by an amount that depends on its shape (a click, a kick and a slow swell all differ).
// These envelopes keep what an attack's time needs: the peak envelope shows a sharp attack to a
// fraction of a millisecond; the peak envelope of the highs shows one that only changes the
// colour of a loud sound (a click on a held note); the energy, averaged over 25 ms, follows the
// swell of a soft attack through the beating of a chord's notes.
//
// Blocks may come in any order (the deck decodes the track nearest-first): each block's values
// are kept with the caller's onset pointer for it, and `gather` lays them out by hop once the
// start of the caller's array is known. Storage is reserved by `reset` for the announced length
// (9 floats a hop, 16 KB a second, 28 MB for the longest track kept) and filled as blocks come;
// blocks beyond it are not kept, and nothing is kept of a track longer than a deck keeps whole
// (its beats stay where the tracker put them).
//
// Threads: owned by one analyser, used by one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// A sharp attack found near a frame: where its rise starts, how long it takes and how clear it is.
struct Attack {
  double frame = 0.0;   // the first frame of the rise
  double riseMs = 0.0;  // from 20 % to 80 % of the rise of the held peak envelope
  double ratio = 0.0;   // the held peak envelope after the rise over before it
  double rise = 0.0;    // the held peak envelope after the rise less before it
  bool inHighs = false; // found in the highs' envelope: the whole sound's did not show it sharply
  bool found = false;
};

class AttackEnvelope {
 public:
  static constexpr int FRAMES_PER_HOP = 100;
  static constexpr int FRAMES_PER_PEAK = 25;
  static constexpr int PEAKS_PER_HOP = FRAMES_PER_HOP / FRAMES_PER_PEAK;
  // The energy is read through a box of this many hops either side (1100 frames, 25 ms): long
  // enough to smooth the beating of a chord's notes.
  static constexpr int BOX_HOPS = 5;
  static constexpr double BOX_HALF_FRAMES = (2 * BOX_HOPS + 1) * FRAMES_PER_HOP / 2.0;
  // The longest track whose envelope is kept: the longest a deck keeps whole (30 minutes).
  static constexpr int MAX_TRACK_FRAMES = 79380000;

  // Forgets every block and reserves room for a track of totalFrames (one-second blocks).
  void reset(int totalFrames);
  // One block of mono samples whose first hop is the caller's onset value `key`.
  void addBlock(const float* mono, int frames, const float* key);
  // Lays the kept blocks out over the caller's `count` hops starting at `base` (the onset
  // array the blocks' keys point into); hops without a block read as silence.
  void gather(const float* base, int count);

  // After `gather`: the largest magnitude of frames 25 p .. 25 p + 24 for p < count x 4, of the
  // sound and of its first difference.
  const std::vector<float>& peaks() const { return peaks_; }
  const std::vector<float>& highPeaks() const { return highPeaks_; }
  // After `gather`: the mean square of frames 100 h .. 100 h + 99 for h < count (no box).
  const std::vector<float>& energies() const { return energies_; }
  // The peak envelope at a frame, between the peaks' centres; 0 outside the track.
  double peakAt(double frame) const;
  // The mean square of the 1100 frames centred on a frame, between hop centres; 0 outside.
  double boxedEnergyAt(double frame) const;
  // peakAt or boxedEnergyAt of the frames origin + firstOffset + i x step for i < count, added
  // to sums[i]: the averaging of a stretch's beats reads thousands of points a beat.
  void addPeaks(double origin, double firstOffset, double step, int count, double* sums) const;
  void addBoxedEnergies(double origin, double firstOffset, double step, int count, double* sums) const;

  // The largest rise of the held peak envelope (the largest magnitude of the last 10 ms: a bass
  // note's waveform peaks only every half period) whose top lies within `reachFrames` of
  // `frame`. Its start is where a line through its 20 % and 80 % points meets the level before.
  // When the sound's envelope shows no sharp attack there (one rising within `sharpRiseMs` to at
  // least `sharpRatio` times its level before) but the highs' does, the highs' is taken.
  Attack sharpAttackNear(double frame, double reachFrames, double sharpRiseMs, double sharpRatio) const;

 private:
  struct Block {
    const float* key;
    int hops;         // whole and partial hops of the block
    size_t at;        // its first hop in the kept values
  };
  std::vector<Block> blocks_;
  // In arrival order: PEAKS_PER_HOP peaks, as many high peaks and one energy a hop. Reserved by
  // reset (kept across tracks while they fit), written once per block, never cleared.
  std::unique_ptr<float[]> kept_;
  size_t keptHops_ = 0;
  size_t capacityHops_ = 0;
  size_t reservedHops_ = 0;
  float lastSample_ = 0.0f;                      // the sample before the next block, for its highs
  std::vector<float> peaks_, highPeaks_;         // by peak, filled by gather
  std::vector<double> boxedEnergies_;            // by hop, filled by gather
  std::vector<float> energies_;                  // the energies by hop, filled by gather
  std::vector<double> prefix_;                   // and their running sums
};
