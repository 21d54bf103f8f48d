/*
 * Tests that ORLAVIN_TRY passes values and errors through, that Error::http keeps the status and
 * body and derives a code, and how each status maps to an ErrorCode.
 */
#include "core/base/result.h"

#include <gtest/gtest.h>

namespace orlavin {
namespace {

Result<int> parsePositive(int v) {
  if (v <= 0) return Error::of("not positive");
  return v;
}

Result<int> doubled(int v) {
  // doubled(4) binds x = 4 and returns 8. For doubled(-1) the macro returns parsePositive's Error
  // unchanged, so the message stays "not positive" and, made by Error::of, it has no status.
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
  // A 409 with no route override maps to Conflict.
  Result<void> r = Error::http(409, R"({"error":"taken"})", "HTTP 409");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().status, 409);
  EXPECT_EQ(r.error().body, R"({"error":"taken"})");
  EXPECT_EQ(r.error().code, ErrorCode::Conflict);
}

TEST(Result, HttpStatusesMapToOneFailureCode) {
  struct Case {
    int status;
    ErrorCode code;
  } cases[] = {
      {400, ErrorCode::InvalidArgument}, {413, ErrorCode::InvalidArgument}, {422, ErrorCode::InvalidArgument},
      {401, ErrorCode::Unauthenticated}, {403, ErrorCode::Unauthenticated}, {404, ErrorCode::NotFound},
      {410, ErrorCode::NotFound},        {409, ErrorCode::Conflict},        {408, ErrorCode::Unavailable},
      {429, ErrorCode::Unavailable},     {500, ErrorCode::Unavailable},     {503, ErrorCode::Unavailable},
      {302, ErrorCode::Internal},
  };
  // 413 and 422 have no case of their own and fall to InvalidArgument as statuses of 400 or more.
  // 302 is below 400, so it is taken as unexpected and maps to Internal.
  for (const auto& c : cases) EXPECT_EQ(Error::http(c.status, "", "x").code, c.code) << c.status;
  EXPECT_EQ(Error::of("a fault").code, ErrorCode::Internal);
  // withCode works on the temporary Error and replaces the Conflict that 409 would give.
  EXPECT_EQ(Error::http(409, "", "x").withCode(ErrorCode::AlreadyExists).code, ErrorCode::AlreadyExists);
}

}  // namespace
}  // namespace orlavin
