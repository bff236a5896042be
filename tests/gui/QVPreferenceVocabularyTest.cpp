// The vocabulary of settings: names, types, defaults and controls agree across its tables.
#include "gui/QVPreferenceVocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(QVPreferenceVocabularyTest, KeysDefaultsAndBindings) {
  std::set<std::string> names;
  int defaults = 0;
  std::set<std::string> withoutDefault;
  for (TQVPreferenceKey const& key : kPreferenceKeys) {
    EXPECT_TRUE(names.insert(key.name).second) << key.name << " twice";
    EXPECT_TRUE(key.type == QVPreferenceInt || key.type == QVPreferenceText) << key.name;
    if (key.hasDefault)
      ++defaults;
    else
      withoutDefault.insert(key.name);
  }
  EXPECT_EQ(defaults, kPreferenceDefaultCount);
  EXPECT_EQ(withoutDefault, (std::set<std::string>{"LinkVideoEnabled", "LinkVideoRandom", "LinkVideoFolder",
                                                    "KSRBackgroundEnabled", "KSRBackgroundFile",
                                                    "BrowserExpandedPulselocker"}));

  // The default order names each key with a default exactly once.
  std::set<std::string> ordered;
  for (char const* name : kPreferenceDefaultOrder) {
    TQVPreferenceKey const* key = findPreferenceKey(name);
    ASSERT_NE(key, nullptr) << name;
    EXPECT_TRUE(key->hasDefault) << name;
    EXPECT_TRUE(ordered.insert(name).second) << name;
  }

  // Bound keys: each has a control, and no two share one.
  std::set<int> controls;
  for (char const* name : kPreferenceBindingOrder) {
    TQVPreferenceKey const* key = findPreferenceKey(name);
    ASSERT_NE(key, nullptr) << name;
    EXPECT_NE(key->windowId, 0) << name;
    EXPECT_TRUE(controls.insert(key->windowId).second) << name << " shares its control";
  }

  // Fifteen routing keys, all integers defaulting to the fixed routes.
  int const fixedRoutes[kRoutingKeyCount] = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  for (int i = 0; i < kRoutingKeyCount; ++i) {
    TQVPreferenceKey const* key = findPreferenceKey(kRoutingKeys[i]);
    ASSERT_NE(key, nullptr) << kRoutingKeys[i];
    EXPECT_EQ(key->intDefault, fixedRoutes[i]) << kRoutingKeys[i];
  }
  // No built-in password, no outside address.
  EXPECT_STREQ(findPreferenceKey("BroadcastPass")->textDefault, "");
  EXPECT_STREQ(findPreferenceKey("BroadcastHost")->textDefault, "localhost");
  EXPECT_STREQ(findPreferenceKey("BroadcastStreamWeb")->textDefault, "");
}

}  // namespace
