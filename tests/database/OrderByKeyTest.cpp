// The order of texts by their keys, eight bytes at a time, with the tie-break only for equal keys.
#include "database/OrderByKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// The keys' order, by their index in `keys`; equal keys keep the order of their indexes.
std::vector<uint32_t> ordered(std::vector<std::string> const& keys) {
  std::vector<sortkeys::KeyPart> parts(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) parts[i].text = static_cast<uint32_t>(i);
  sortkeys::orderByKey(
      parts, [&](uint32_t text) { return std::string_view(keys[text]); },
      [](uint32_t a, uint32_t b) { return static_cast<int>(a) - static_cast<int>(b); });
  std::vector<uint32_t> order;
  for (sortkeys::KeyPart const& part : parts) order.push_back(part.text);
  return order;
}

TEST(OrderByKeyTest, KeysAreOrderedByEveryByteWhereverTheyEnd) {
  struct Case {
    char const* what;
    std::vector<std::string> keys;
    std::vector<uint32_t> expected;
  } const cases[] = {
      {"short keys", {"b", "a", "c"}, {1, 0, 2}},
      {"a key ending at the eighth byte before longer ones that differ after it",
       {"ABCDEFGH", "ABCDEFGHz", "ABCDEFGHb"},
       {0, 2, 1}},
      {"the ended key among the longer ones", {"ABCDEFGHz", "ABCDEFGH", "ABCDEFGHb"}, {1, 2, 0}},
      {"keys ending at the sixteenth byte", {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPq", "ABCDEFGHIJKLMNOPa"}, {0, 2, 1}},
      {"equal keys keep the tie-break's order", {"ABCDEFGHIJ", "ABCDEFGHIJ", "ABCDEFGH"}, {2, 0, 1}},
      {"an empty key first", {"x", "", "ABCDEFGH"}, {1, 2, 0}},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(ordered(c.keys), c.expected) << c.what;
  }
}

// Many keys sharing long beginnings, as a library's titles do, go through many rounds of eight
// bytes: the order must be that of comparing whole keys, whatever bytes they share.
TEST(OrderByKeyTest, ManyKeysAreOrderedAsByComparingThem) {
  struct Case {
    unsigned alphabet;   // how many byte values the keys are made of
    char const* shared;  // the beginning of every key
  } const cases[] = {{2, ""}, {200, ""}, {3, "\xE0\xE1\xE2"}};
  for (Case const& c : cases) {
    SCOPED_TRACE("an alphabet of " + std::to_string(c.alphabet) + ", " + std::to_string(std::strlen(c.shared)) +
                 " bytes shared");
    std::mt19937 random(c.alphabet);
    std::vector<std::string> keys(5000);
    for (std::string& key : keys) {
      key = c.shared;
      // No zero byte, as in a collation key.
      for (size_t n = random() % 20; n > 0; --n) key += static_cast<char>(0xF0 - random() % c.alphabet);
    }
    std::vector<uint32_t> expected(keys.size());
    std::iota(expected.begin(), expected.end(), 0u);
    std::sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
      return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;  // bytes compared unsigned
    });
    EXPECT_EQ(ordered(keys), expected);
  }
}

}  // namespace
