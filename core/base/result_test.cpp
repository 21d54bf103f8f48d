#include "core/base/result.h"

#include <gtest/gtest.h>

namespace orlavin {
namespace {

Result<int> parsePositive(int v) {
  if (v <= 0) return Error::of("not positive");
  return v;
}

Result<int> doubled(int v) {
  ORLAVIN_TRY(int x, parsePositive(v));
  return x * 2;
}

TEST(Result, TryPassesValuesAndErrorsThrough) {
  EXPECT_EQ(*doubled(4), 8);
  auto failed = doubled(-1);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "not positive");
  EXPECT_FALSE(failed.error().status.has_value());
}

TEST(Result, HttpErrorCarriesStatusAndBody) {
  Result<void> r = Error::http(409, R"({"error":"taken"})", "HTTP 409");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().status, 409);
  EXPECT_EQ(r.error().body, R"({"error":"taken"})");
}

}  // namespace
}  // namespace orlavin
