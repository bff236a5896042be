/*
 * Finds tracks by words through an inverted index: each track's tags become one lowercase text,
 * cut at blanks into tokens, and each token lists the slots of the tracks that have it. startBuild
 * and then buildSome, called until it returns true, gather a new index in a separate Build, so the
 * previous one stays in place until the last step. Tracks changed after a build come in through
 * catchUp, and search() tests their current text instead of the lists. rebuildIsDue tells when
 * there are too many of those.
 */
#include "database/QVSearchIndex.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace {

// The upper bits of the slot pick the word, the lower six the bit: slot 130 is bit 2 of word 2.
// The vector must already reach that far.
void setBit(std::vector<uint64_t>& bits, uint32_t slot) { bits[slot >> 6] |= uint64_t{1} << (slot & 63); }
bool bit(std::vector<uint64_t> const& bits, uint32_t slot) { return (bits[slot >> 6] >> (slot & 63)) & 1; }

}  // namespace

// What a running build has gathered so far. Provisional ids count tokens in order of first
// appearance; they are turned into byte order only at the end.
struct QVSearchIndex::Build {
  std::unordered_map<std::string, uint32_t> idOfToken;
  // These point at the keys in idOfToken, which stay where they are when an unordered_map grows.
  std::vector<std::string const*> tokens;  // by provisional id
  QVHugeVector<uint32_t> pairToken;        // one entry per track and token, in slot order
  QVHugeVector<uint32_t> pairSlot;
  // By slot; -1 for a slot that is empty or whose track is not searchable.
  QVHugeVector<int32_t> listedIds;
  std::vector<uint64_t> newTracks;
  int nextSlot = 0;
};

QVSearchIndex::QVSearchIndex() = default;

// Defined here, where Build is a complete type, as deleting it through build_ requires.
QVSearchIndex::~QVSearchIndex() = default;

// The build and textMatches both read this text, so indexed and changed tracks follow the same
// rules. Letters keep the numbers apart: BPM 128 and year 1999 give the tokens "b128" and "y1999".
std::string QVSearchIndex::searchText(QVTrackStore const& store, QVStoredTrack const& track) {
  struct Part {
    char const* before;
    TagFieldTypes field;
  };
  static constexpr Part kParts[] = {{" ", TagFieldTypes::arti}, {" ", TagFieldTypes::titl},  {" ", TagFieldTypes::albm},
                                    {" ", TagFieldTypes::comm}, {" ", TagFieldTypes::genr},  {" b", TagFieldTypes::bpmt},
                                    {" k", TagFieldTypes::pkey}, {" y", TagFieldTypes::year}};
  std::string text;
  text.reserve(96);
  for (Part const& part : kParts) {
    text += part.before;
    text += store.text(track.tag(part.field));
  }
  return QVString::lowercaseUtf8(text);
}

// Every word has to occur. The comparison is by bytes against lowercase text, so the words must
// come in lowercase.
bool QVSearchIndex::textMatches(std::string_view text, Query const& query) {
  std::string needle;
  for (std::string const& word : query.words) {
    needle.clear();
    // At the start of a word: right after a blank, as every part of the text begins.
    if (!query.middleOfWords) needle += ' ';
    needle += word;
    if (text.find(needle) == std::string_view::npos) return false;
  }
  return true;
}

void QVSearchIndex::markChanged(int slot) {
  if (slot < 0) return;
  if (static_cast<size_t>(slot) >= changed_.size()) changed_.resize(static_cast<size_t>(slot) + 1, 0);
  // The flag keeps each slot in the list once, so the list's length counts changed tracks, not
  // changes.
  if (changed_[slot]) return;
  changed_[slot] = 1;
  changedList_.push_back(slot);
}

bool QVSearchIndex::catchUp(QVTrackStore& store) {
  std::vector<int> slots;
  // When the store answers false, the index counts as not built until a new build finishes.
  if (!store.takeChangedSlots(slots)) built_ = false;
  for (int slot : slots) markChanged(slot);
  return built_;
}

bool QVSearchIndex::rebuildIsDue(int storeSlots) const {
  // Each changed track costs a search with words a fresh text, so their number is limited: 2048,
  // or a sixteenth of the slots if that is more, as 6250 for 100 000 slots.
  return !built_ || changedList_.size() > std::max<size_t>(2048, static_cast<size_t>(storeSlots) / 16);
}

void QVSearchIndex::startBuild(QVTrackStore& store) {
  // What changes from here on is listed anew; the build reads everything before it.
  std::vector<int> discarded;
  store.takeChangedSlots(discarded);
  build_ = std::make_unique<Build>();
  size_t const slots = static_cast<size_t>(store.slotCount());
  build_->pairToken.reserve(slots * 16);
  build_->pairSlot.reserve(slots * 16);
  build_->listedIds.reserve(slots);
  build_->newTracks.reserve((slots + 63) / 64);
}

void QVSearchIndex::abandonBuild() {
  build_.reset();
  // startBuild threw away the store's list of changes, so the previous index can no longer be
  // brought up to date.
  built_ = false;
}

// Handles at most `slots` slots per call and returns true once finished, or when no build is
// running. The slot count is read anew each time, so tracks appended between calls are included.
bool QVSearchIndex::buildSome(QVTrackStore const& store, int slots) {
  if (!build_) return true;
  Build& b = *build_;
  int const end = std::min(store.slotCount(), b.nextSlot + slots);
  std::vector<uint32_t> own;
  for (; b.nextSlot < end; ++b.nextSlot) {
    QVStoredTrack const* track = store.atSlot(b.nextSlot);
    // Empty slots get an entry too, or the positions would no longer be slot numbers.
    b.listedIds.push_back(track && track->searchable() ? track->id : -1);
    if (static_cast<size_t>(b.nextSlot) / 64 >= b.newTracks.size()) b.newTracks.push_back(0);
    if (!track) continue;
    if (track->has(QVStoredTrack::kIsNew)) setBit(b.newTracks, static_cast<uint32_t>(b.nextSlot));
    std::string const text = searchText(store, *track);
    own.clear();
    std::string_view rest(text);
    while (!rest.empty()) {
      size_t blank = rest.find(' ');
      std::string_view token = rest.substr(0, blank);
      rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
      if (token.empty()) continue;
      auto [it, added] = b.idOfToken.try_emplace(std::string(token), static_cast<uint32_t>(b.tokens.size()));
      if (added) b.tokens.push_back(&it->first);
      own.push_back(it->second);
    }
    std::sort(own.begin(), own.end());
    // A word repeated within one track must give one posting only.
    own.erase(std::unique(own.begin(), own.end()), own.end());
    for (uint32_t t : own) {
      b.pairToken.push_back(t);
      b.pairSlot.push_back(static_cast<uint32_t>(b.nextSlot));
    }
  }
  if (b.nextSlot < store.slotCount()) return false;

  // Done: tokens in byte order, each token's slots in slot order.
  size_t const count = b.tokens.size();
  // `order` gives the provisional id at each sorted place, `rank` the sorted place of each id.
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&b](uint32_t x, uint32_t y) { return *b.tokens[x] < *b.tokens[y]; });
  std::vector<uint32_t> rank(count);
  tokenBytes_.clear();
  // One start more than there are tokens: "ab" and "c" give starts 0, 3, 5. The zero byte after
  // each token keeps a match from running into the next one.
  tokenStart_.assign(1, 0);
  for (size_t i = 0; i < count; ++i) {
    rank[order[i]] = static_cast<uint32_t>(i);
    tokenBytes_ += *b.tokens[order[i]];
    tokenBytes_ += '\0';
    tokenStart_.push_back(static_cast<uint32_t>(tokenBytes_.size()));
  }
  // Counts are entered one place further on, so the running sum turns them into starts: 2, 1 and 3
  // postings give 0, 2, 3, 6.
  postingStart_.assign(count + 1, 0);
  for (uint32_t t : b.pairToken) ++postingStart_[rank[t] + 1];
  std::partial_sum(postingStart_.begin(), postingStart_.end(), postingStart_.begin());
  postings_.resize(b.pairSlot.size());
  std::vector<uint32_t> fill(postingStart_.begin(), postingStart_.end() - 1);
  // The pairs come in slot order, so each token's slots end up ascending.
  for (size_t i = 0; i < b.pairSlot.size(); ++i) postings_[fill[rank[b.pairToken[i]]]++] = b.pairSlot[i];
  tokenBytes_.shrink_to_fit();
  postings_.shrink_to_fit();

  builtSlots_ = b.nextSlot;
  listedIds_ = std::move(b.listedIds);
  newTracks_ = std::move(b.newTracks);
  // This also drops marks set while the build ran; changes still waiting in the store are taken by
  // the next catchUp.
  changed_.assign(static_cast<size_t>(builtSlots_), 0);
  changedList_.clear();
  build_.reset();
  built_ = true;
  return true;
}

void QVSearchIndex::tokensMatching(std::string_view word, bool middleOfWords, std::vector<uint32_t>& tokens) const {
  tokens.clear();
  uint32_t const count = static_cast<uint32_t>(tokenStart_.size() - 1);
  if (!middleOfWords) {
    // Finds the first token not below the word. In byte order all tokens beginning with it follow
    // directly: "lov" takes "love" and "lover" and stops at "low".
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (token(mid) < word)
        lo = mid + 1;
      else
        hi = mid;
    }
    for (uint32_t t = lo; t < count && token(t).substr(0, word.size()) == word; ++t) tokens.push_back(t);
    return;
  }
  std::string_view const all(tokenBytes_);
  for (size_t at = all.find(word); at != std::string_view::npos; at = all.find(word, at)) {
    // The first start beyond the hit belongs to the following token: with starts 0, 3, 5 a hit at
    // 3 finds 5, so it is token 1. The word must not be empty.
    auto next = std::upper_bound(tokenStart_.begin(), tokenStart_.end(), static_cast<uint32_t>(at));
    tokens.push_back(static_cast<uint32_t>(next - tokenStart_.begin() - 1));
    at = *next;  // on to the next token: one is enough
  }
}

void QVSearchIndex::search(QVTrackStore const& store, Query const& query, QVHugeVector<int>& ids) const {
  ids.clear();
  int const slots = store.slotCount();
  ids.reserve(static_cast<size_t>(slots));
  bool const everyText = query.words.empty();
  std::vector<uint64_t> matched;
  if (!everyText) {
    matched.assign((static_cast<size_t>(slots) + 63) / 64, 0);
    std::vector<uint64_t> word(matched.size());
    std::vector<uint32_t> tokens;
    for (size_t w = 0; w < query.words.size(); ++w) {
      // The first word fills the result directly; each further one is collected apart and then
      // intersected with it.
      std::vector<uint64_t>& target = w == 0 ? matched : word;
      if (w > 0) std::fill(word.begin(), word.end(), 0);
      tokensMatching(query.words[w], query.middleOfWords, tokens);
      for (uint32_t t : tokens) {
        for (uint32_t p = postingStart_[t]; p < postingStart_[t + 1]; ++p) setBit(target, postings_[p]);
      }
      if (w > 0) {
        for (size_t i = 0; i < matched.size(); ++i) matched[i] &= word[i];
      }
    }
    // Tracks that changed since the build answer for themselves.
    for (int slot : changedList_) {
      if (slot >= slots) continue;
      QVStoredTrack const* track = store.atSlot(slot);
      bool const yes = track && textMatches(searchText(store, *track), query);
      uint64_t const mask = uint64_t{1} << (slot & 63);
      // Sets or clears the bit, since the lists may still name the slot for its old text.
      matched[static_cast<size_t>(slot) >> 6] = yes ? (matched[static_cast<size_t>(slot) >> 6] | mask)
                                                    : (matched[static_cast<size_t>(slot) >> 6] & ~mask);
    }
  }
  // Unchanged slots are answered from the index without reading the track, the others from the
  // store.
  auto take = [&](int slot) {
    int id = -1;
    bool isNew = false;
    if (slot < builtSlots_ && !changed_[slot]) {
      id = listedIds_[slot];
      isNew = query.newOnly && bit(newTracks_, static_cast<uint32_t>(slot));
    } else if (QVStoredTrack const* track = store.atSlot(slot); track && track->searchable()) {
      id = track->id;
      isNew = track->has(QVStoredTrack::kIsNew);
    }
    if (id < 0) return;
    bool const wordsMatch = everyText || bit(matched, static_cast<uint32_t>(slot));
    // With newOnly set, a new track is taken even if the words do not match it.
    if (wordsMatch || (query.newOnly && isNew)) ids.push_back(id);
  };
  // New tracks may have no bit in `matched`, so every slot has to be visited.
  if (everyText || query.newOnly) {
    for (int slot = 0; slot < slots; ++slot) take(slot);
    return;
  }
  for (size_t i = 0; i < matched.size(); ++i) {
    // Visits only the set bits, lowest first, so the ids come in slot order here too.
    for (uint64_t bits = matched[i]; bits != 0; bits &= bits - 1) take(static_cast<int>(i * 64 + __builtin_ctzll(bits)));
  }
}
