#include "core/base/isbn.h"

#include <gtest/gtest.h>

namespace orlavin::isbn {
namespace {

TEST(ParseIsbn, FollowsTheIso2108CheckDigits) {
  struct Row {
    const char* input;
    std::optional<Value> expected;
  };
  const Row rows[] = {
      {"0-306-40615-2", Value{"0306406152", "9780306406157"}},
      {"080442957X", Value{"080442957X", "9780804429573"}},
      {"080442957x", Value{"080442957X", "9780804429573"}},  // lower-case check letter
      {"978-0-306-40615-7", Value{"0306406152", "9780306406157"}},
      {"978 0 8044 2957 3", Value{"080442957X", "9780804429573"}},
      {"9791034300013", Value{std::nullopt, "9791034300013"}},  // 979: no ISBN-10
      {"979-10-90636-07-1", Value{std::nullopt, "9791090636071"}},
      {"3-16-148410-x", Value{"316148410X", "9783161484100"}},
      {"0306406153", std::nullopt},                                  // wrong ISBN-10 check digit
      {"9780306406158", std::nullopt},                               // wrong ISBN-13 check digit
      {"X306406152", std::nullopt},                                  // X only at the end
      {"978030640615X", std::nullopt},                               // no X in ISBN-13
      {"030640615", std::nullopt},
      {"12345", std::nullopt},
      {"", std::nullopt},
      {"0_306406152", std::nullopt},  // only spaces and hyphens are removed
      {"٠٣٠٦٤٠٦١٥٢", std::nullopt},   // Arabic-Indic digits are not ISBN digits
  };
  for (const auto& row : rows) EXPECT_EQ(parse(row.input), row.expected) << row.input;
}

}  // namespace
}  // namespace orlavin::isbn
