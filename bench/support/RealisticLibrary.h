// A generated music library whose records look like a real one's: artist (some with a featured
// artist), title (some extended mixes), album, genre, comment, key, tempo, length, year, track
// number, a path under the artist's and album's folders, audio properties, play counts and,
// for the tracks a DJ has played, cue points, mix points and a loop. The same seed gives the
// same library, so figures before and after a change compare like with like.
#pragma once

#include <random>
#include <string>

#include "database/TQVDatabaseTrack.h"

namespace bench_library {

class RealisticLibrary {
 public:
  explicit RealisticLibrary(unsigned seed = 7) : random_(seed) {}

  TQVDatabaseTrack track(int i) {
    static char const* const genres[] = {"House", "Techno", "Hip-Hop", "Pop", "Drum & Bass", "Disco", "Funk", "Trance"};
    static char const* const keys[] = {"8A", "9A", "10B", "4A", "11B", "2A"};
    TQVDatabaseTrack t;
    // About five tracks an artist and two albums each, as in a collection grown over years.
    unsigned const a = random_() % kArtists;
    std::string const artist = name(a, 2) + (i % 5 == 0 ? " feat. " + name(random_() % kArtists, 2) : "");
    std::string const album = name(a * 2 + random_() % 2 + kArtists, 2);
    std::string const title = capital(word(random_())) + " " + word(random_()) + " " + word(random_());
    t.tag(TagFieldTypes::arti) = QVString::fromUtf8(artist);
    t.tag(TagFieldTypes::titl) = QVString::fromUtf8(title + (i % 4 == 0 ? " (Extended Mix)" : ""));
    t.tag(TagFieldTypes::albm) = QVString::fromUtf8(album);
    t.tag(TagFieldTypes::genr) = genres[random_() % 8];
    t.tag(TagFieldTypes::comm) = i % 3 == 0 ? QVString("Purchased at a record shop") : QVString();
    t.bpm = 90.0f + static_cast<float>(random_() % 800) / 10.0f;
    t.tag(TagFieldTypes::bpmt) = tracktext::bpmText(t.bpm);
    t.duration_ms = 120000 + static_cast<int>(random_() % 300000);
    t.tag(TagFieldTypes::time) = tracktext::lengthText(t.duration_ms);
    t.tag(TagFieldTypes::pkey) = keys[random_() % 6];
    t.pitch_key = 1 + static_cast<int>(random_() % 24);
    t.tag(TagFieldTypes::trck) = QVString::fromUtf8(std::to_string(random_() % 20 + 1));
    t.tag(TagFieldTypes::year) = QVString::fromUtf8(std::to_string(1970 + random_() % 55));
    t.tag(TagFieldTypes::fnam) =
        QVString::fromUtf8("/home/dj/Music/" + artist + "/" + album + "/" + std::to_string(i) + " " + title + ".mp3");
    t.size = 3000000 + static_cast<int>(random_() % 9000000);
    t.mediatype = 0;
    t.bitRate = 320000;
    t.sr = 44100;
    t.ch = 2;
    t.dtAdded = 1600000000 + i;
    if (i % 2 == 0) {  // played: analysed, cued and perhaps looped
      t.pgain = -3.5f + static_cast<float>(random_() % 70) / 10.0f;
      t.pgainValid = true;
      t.playCount = 1 + static_cast<int>(random_() % 40);
      t.dtPlayed = 1700000000 + i;
      for (int c = 0; c < 3; ++c) t.cues[c] = 44100 * (8 + c * 32) + static_cast<int>(random_() % 4410);
      t.cue_in = 44100 * 4;
      t.cue_out = t.duration_ms / 1000 * 44100 - 44100 * 16;
      if (i % 6 == 0) t.loops[0] = {44100 * 64, 44100 * 72};
    }
    return t;
  }

 private:
  static constexpr unsigned kArtists = 20000;

  static std::string capital(std::string w) {
    w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return w;
  }
  // A vocabulary of a few thousand words: sixteen common ones (what a search looks for) and
  // made-up ones of two or three syllables.
  static std::string word(unsigned k) {
    static char const* const common[] = {"love", "night", "dance", "fire", "heart", "city", "dream", "light",
                                         "summer", "shadow", "river", "gold", "electric", "wild", "blue", "soul"};
    static char const* const syllables[] = {"ka", "lo", "mi", "ne", "ra", "to", "su", "vi", "de", "ba",
                                            "zo", "fe", "ri", "ma", "no", "ly", "che", "dan", "gor", "tis"};
    k %= 4096;
    if (k % 4 == 0) return common[(k / 4) % 16];
    std::string w = std::string(syllables[k % 20]) + syllables[(k / 20) % 20];
    if (k >= 400) w += syllables[(k / 400) % 20];
    return w;
  }
  // The same name for the same number, whatever was drawn before.
  static std::string name(unsigned n, int words) {
    std::string out;
    for (int w = 0; w < words; ++w) {
      n = n * 2654435761u + 0x9e3779b9u;
      out += (w ? " " : "") + capital(word(n >> 12));
    }
    return out;
  }

  std::mt19937 random_;
};

}  // namespace bench_library
