// The shared text helpers, which every tool's messages, pages and pictures
// go through.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.hpp"

namespace {

TEST(Text, NumbersInTenthsAndHex) {
  struct Case {
    double value;
    const char* tenths;
  };
  // 0.25 and 0.75 are exact in binary, so they are true ties at 2.5 and 7.5 tenths: one goes down
  // to 2, the other up to 8.
  const Case cases[] = {
      {0, "0"},
      {3, "3"},
      {12.5, "12.5"},
      {-0.1, "-0.1"},
      {-0.04, "0"},  // no "-0"
      {0.25, "0.2"},  // ties to the even tenth
      {0.75, "0.8"},
      {1234567, "1234567"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::Tenths(c.value), c.tenths) << c.value;

  EXPECT_EQ(text::Hex(0), "0x0");
  EXPECT_EQ(text::Hex(0x253F2FE), "0x253F2FE");
  // The widest value, 16 digits after the prefix.
  EXPECT_EQ(text::Hex(0xFFFFFFFFFFFFFFFFull), "0xFFFFFFFFFFFFFFFF");
}

TEST(Text, NamesLoweredQuotedAndCutToTheirBase) {
  EXPECT_EQ(text::Lower("Siren_L.DFF \xC4"), "siren_l.dff \xC4") << "ASCII letters only";
  EXPECT_EQ(text::Quote("a b"), "\"a b\"");
  struct Case {
    const char* path;
    const char* base;
    const char* stem;
  };
  // The first path mixes both slashes, and the cut falls at the last of either. A path that ends
  // in a slash has an empty base and so an empty stem.
  const Case cases[] = {
      {"models/cars\\copcarla.dff", "copcarla.dff", "copcarla"},
      {"copcarla", "copcarla", "copcarla"},
      {".hidden", ".hidden", ".hidden"},
      {"a.b.txd", "a.b.txd", "a.b"},
      {"folder/", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::BaseName(c.path), c.base) << c.path;
    EXPECT_EQ(text::Stem(c.path), c.stem) << c.path;
  }
}

TEST(Text, WordsSplitAtAnySeparator) {
  using Words = std::vector<std::string_view>;
  // The '\r' that a CR LF line keeps must not stick to the last word.
  EXPECT_EQ(text::Words("  node\tsiren_l  0.5\r"), (Words{"node", "siren_l", "0.5"}));
  // A comma and the space after it make one gap, with no empty word between.
  EXPECT_EQ(text::Words("596,copcarla, copcarla", ", "), (Words{"596", "copcarla", "copcarla"}));
  EXPECT_TRUE(text::Words(" \t ").empty());
}

}  // namespace
