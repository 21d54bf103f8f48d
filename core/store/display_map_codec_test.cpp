/*
 * Runs the decoder against a table of accepted and rejected texts, and checks that encoding gives
 * the compact form, which decodes back to the same list.
 */
#include "core/store/display_map_codec.h"

#include <gtest/gtest.h>

#include <climits>

namespace orlavin::store {
namespace {

TEST(DisplayMapCodec, DecodesJsonIntegerListsOnly) {
  struct Case {
    const char* text;
    std::optional<std::vector<int>> expected;
  } cases[] = {
      {"[]", std::vector<int>{}},
      {"[0,1,2]", std::vector<int>{0, 1, 2}},
      {" [ 3 , -4 ,5 ] \n", std::vector<int>{3, -4, 5}},
      {"[2147483647,-2147483648]", std::vector<int>{INT_MAX, INT_MIN}},
      {"[-0]", std::vector<int>{0}},
      {"", std::nullopt},
      {"[", std::nullopt},
      {"[1,]", std::nullopt},
      {"[,1]", std::nullopt},
      {"[1 2]", std::nullopt},
      {"[01]", std::nullopt},
      {"[-01]", std::nullopt},
      {"[+1]", std::nullopt},
      {"[1.5]", std::nullopt},
      {"[1e2]", std::nullopt},
      {"[2147483648]", std::nullopt},
      {"[\"1\"]", std::nullopt},
      {"[1]]", std::nullopt},
      {"{}", std::nullopt},
  };
  // Each mismatch prints its input text, since a single test covers every case.
  for (const auto& c : cases) EXPECT_EQ(decodeDisplayMap(c.text), c.expected) << c.text;
}

TEST(DisplayMapCodec, EncodesWhatItDecodes) {
  // INT_MAX and INT_MIN exercise the longest numbers the encoder writes and the limits from_chars
  // accepts.
  const std::vector<int> map = {0, 1, 2, 10, 300, -7, INT_MAX, INT_MIN};
  EXPECT_EQ(encodeDisplayMap(map), "[0,1,2,10,300,-7,2147483647,-2147483648]");
  EXPECT_EQ(decodeDisplayMap(encodeDisplayMap(map)), map);
  EXPECT_EQ(encodeDisplayMap({}), "[]");
}

}  // namespace
}  // namespace orlavin::store
