#include "common/QVParameterList.h"

#include <gtest/gtest.h>

#include <string>

TEST(CQVParameterListTest, HoldsAtMostAHundredPairsFirstNameWins) {
  CQVParameterList list;
  for (int i = 0; i < 101; ++i) list.Add(("n" + std::to_string(i)).c_str(), "v");
  EXPECT_EQ(list.Count(), 100);
  EXPECT_EQ(list.GetStr("n100", QVString("default")), QVString("default"));
  list.Add(nullptr, "x");
  EXPECT_EQ(list.Count(), 100);

  CQVParameterList dup;
  dup.Add("w", "1");
  dup.Add("w", "2");
  dup.Add("W", "3");  // names are case-sensitive
  EXPECT_EQ(dup.GetInt("w", -1), 1);
  dup.SetInt("w", 42);
  EXPECT_EQ(dup.GetStr("w", QVString("")), QVString("42"));
  EXPECT_EQ(dup.Count(), 3);
  dup.SetInt("h", -5);
  EXPECT_EQ(dup.GetInt("h", 0), -5);
  dup.SetInt(nullptr, 1);
  EXPECT_EQ(dup.Count(), 4);
  dup.Clear();
  EXPECT_EQ(dup.Count(), 0);
}

TEST(CQVParameterListTest, TypedGettersAndTheirFallbacks) {
  CQVParameterList list;
  struct IntCase {
    char const* value;
    int expected;
  } const ints[] = {{"7.6", 8}, {"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {"abc", 0}, {"12px", 12}, {"1e12", INT_MAX}};
  for (auto const& c : ints) {
    list.Clear();
    list.Add("v", c.value);
    EXPECT_EQ(list.GetInt("v", 99), c.expected) << c.value;
  }
  list.Clear();
  list.Add("yes", "yes");
  list.Add("true", "True");
  list.Add("one", "1");
  list.Add("f", "0.25");
  list.Add("nan", "x");
  list.Add("c", "#FF0000");
  list.Add("a", "BottomLeft");
  list.Add("s", "bold");
  EXPECT_TRUE(list.GetBool("yes", false));
  EXPECT_EQ(list.GetStr("yes", QVString("")), QVString("YES"));  // upper-cased in place
  EXPECT_TRUE(list.GetBool("true", false));
  EXPECT_FALSE(list.GetBool("one", true));
  EXPECT_TRUE(list.GetBool("absent", true));
  EXPECT_FLOAT_EQ(list.GetFloat("f", 9), 0.25f);
  EXPECT_FLOAT_EQ(list.GetFloat("nan", 9), 0.0f);
  EXPECT_FLOAT_EQ(list.GetColorFloat("c", nullptr).r, 1.0f);
  QVColorFloat white{1, 1, 1, 1};
  QVColorFloat absent = list.GetColorFloat("absent", nullptr);
  EXPECT_TRUE(absent.r == 0 && absent.g == 0 && absent.b == 0 && absent.a == 1);
  EXPECT_FLOAT_EQ(list.GetColorFloat("absent", &white).g, 1.0f);
  EXPECT_EQ(list.GetTextAlign("a", 0), alignBottomLeft);
  EXPECT_EQ(list.GetTextAlign("s", 0), alignNone);
  EXPECT_EQ(list.GetTextStyle("s", -1), styleBold);
  EXPECT_EQ(list.GetTextStyle("absent", styleItalic), styleItalic);
  // A null name gives the default everywhere.
  EXPECT_EQ(list.GetInt(nullptr, 5), 5);
  EXPECT_TRUE(list.GetBool(nullptr, true));
  EXPECT_FLOAT_EQ(list.GetFloat(nullptr, 2.0f), 2.0f);
  EXPECT_EQ(list.GetStr(nullptr, QVString("d")), QVString("d"));
  EXPECT_EQ(list.GetTextAlign(nullptr, 3), 3);
}

TEST(CQVParameterListTest, GetStrIntoABufferCutsOnACharacterBoundary) {
  CQVParameterList list;
  list.Add("t", "ab\xC3\xA9");
  char buf[4] = "xyz";
  list.GetStr("t", buf, sizeof buf, "d");
  EXPECT_STREQ(buf, "ab");
  list.GetStr("absent", buf, sizeof buf, "dflt");
  EXPECT_STREQ(buf, "dfl");
  char untouched[4] = "xyz";
  list.GetStr(nullptr, untouched, sizeof untouched, "d");
  EXPECT_STREQ(untouched, "xyz");
}
