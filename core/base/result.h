#pragma once
// Expected failures travel as values: a missing book, an offline cloud, a malformed file.
// Exceptions are kept for programming errors (a registry slot read before start-up, say).

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "bridge/error_codes.gen.h"

namespace orlavin {

// The kind of failure an HTTP status reports; decided here once for every reply the core reads.
// A 409 means "conflict" unless the route knows it names something that exists already.
constexpr ErrorCode codeForStatus(int status) {
  if (status == 401 || status == 403) return ErrorCode::Unauthenticated;
  if (status == 404 || status == 410) return ErrorCode::NotFound;
  if (status == 409) return ErrorCode::Conflict;
  if (status == 408 || status == 429 || status >= 500) return ErrorCode::Unavailable;
  if (status >= 400) return ErrorCode::InvalidArgument;
  // A status that is not a failure (a redirect taken as final, say) was not expected.
  return ErrorCode::Internal;
}

// What the user or the log needs to know about a failure. `code` says what kind it is (the
// bridge sends it, screens choose their text by it); `status` and `body` are set when the
// failure comes from an HTTP reply. Failures made without a code are faults of the program.
struct Error {
  std::string message;
  std::optional<int> status;
  std::optional<std::string> body;
  ErrorCode code = ErrorCode::Internal;

  static Error of(std::string message) { return Error{std::move(message), std::nullopt, std::nullopt}; }
  static Error of(ErrorCode code, std::string message) {
    return Error{std::move(message), std::nullopt, std::nullopt, code};
  }
  static Error http(int status, std::string body, std::string message) {
    return Error{std::move(message), status, std::move(body), codeForStatus(status)};
  }

  // The same failure with another code (a route that knows what its 409 means, say).
  Error&& withCode(ErrorCode newCode) && {
    code = newCode;
    return std::move(*this);
  }
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(state_); }
  Error&& takeError() { return std::get<1>(std::move(state_)); }

  T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }
  Error&& takeError() { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

inline Result<void> success() { return {}; }

}  // namespace orlavin

#define ORLAVIN_CONCAT_INNER(a, b) a##b
#define ORLAVIN_CONCAT(a, b) ORLAVIN_CONCAT_INNER(a, b)

// ORLAVIN_TRY(auto value, expression): returns the error of a failed Result, otherwise binds
// its value. ORLAVIN_TRY_VOID(expression) does the same for Result<void>.
#define ORLAVIN_TRY(decl, expr)                                    \
  auto ORLAVIN_CONCAT(orlavin_try_, __LINE__) = (expr);            \
  if (!ORLAVIN_CONCAT(orlavin_try_, __LINE__).ok())                \
    return ORLAVIN_CONCAT(orlavin_try_, __LINE__).takeError();     \
  decl = std::move(ORLAVIN_CONCAT(orlavin_try_, __LINE__)).value()

#define ORLAVIN_TRY_VOID(expr)                                     \
  do {                                                             \
    auto orlavin_try_void_ = (expr);                               \
    if (!orlavin_try_void_.ok()) return orlavin_try_void_.takeError(); \
  } while (false)

// The same inside a coroutine.
#define ORLAVIN_CO_TRY(decl, expr)                                 \
  auto ORLAVIN_CONCAT(orlavin_try_, __LINE__) = (expr);            \
  if (!ORLAVIN_CONCAT(orlavin_try_, __LINE__).ok())                \
    co_return ORLAVIN_CONCAT(orlavin_try_, __LINE__).takeError();  \
  decl = std::move(ORLAVIN_CONCAT(orlavin_try_, __LINE__)).value()
