#pragma once
// Small helpers shared by the route files: time text, identifiers and secrets, search keys,
// and a reader that validates JSON request bodies field by field.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/result.h"

namespace orlavin::cloud {

using Json = nlohmann::json;
using TimePoint = std::chrono::system_clock::time_point;

// ISO 8601 UTC with milliseconds: "2026-01-02T03:04:05.678Z". Sorts as time when sorted as text.
std::string isoTime(TimePoint when);
std::string nowIso();
std::string isoDaysFromNow(double days);
std::optional<TimePoint> parseIsoTime(std::string_view text);
// Microseconds since 1970, the tie-breaker of rows created in the same millisecond.
std::int64_t nowMicros();

// A random version-4 UUID as text.
std::string newId();
// A secret of 256 random bits, URL-safe base64 without padding.
std::string newSecret();
// Hex SHA-256; secrets are stored only in this form.
std::string sha256Hex(std::string_view data);

// True when the text is well-formed UTF-8 (PostgreSQL refuses anything else in text columns).
bool validUtf8(std::string_view text);

// Unicode lower case (ICU, root locale) — the key for case-insensitive matches, computed the
// same way for both backends instead of relying on SQL LOWER(), which SQLite limits to ASCII.
std::string lowerKey(std::string_view text);
// A text whose byte order is the order of `text` under the Unicode collation (root locale),
// so "Über" sorts with "U" on both backends whatever their own collation.
std::string collationKey(std::string_view text);
// A LIKE pattern that finds `needle` anywhere, with % _ and \ escaped (use with ESCAPE '\').
std::string containsPattern(std::string_view lowerNeedle);

std::string trimmed(std::string_view text);

// Deepest nesting of arrays and objects the service accepts or reads back. Writing a JSON
// value out (dump) recurses once per level, so a deeper value is refused before it is built.
inline constexpr std::size_t kMaxJsonDepth = 64;
// True when no array or object in the text is nested deeper than maxDepth. Only counts
// brackets outside strings; says nothing about whether the text is valid JSON.
bool jsonDepthWithin(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);
// Parses text no deeper than kMaxJsonDepth; a discarded value when too deep or not JSON.
Json parseBoundedJson(std::string_view text);
// A request body: a JSON object no deeper than kMaxJsonDepth; 400 with a text saying what is
// wrong otherwise.
Result<Json> parseRequestBody(std::string_view text);
// A JSON value stored as text; null when absent, unreadable or too deep.
Json storedJson(const std::optional<std::string>& text);

// Error replies: the message is what the client shows (JSON field `error`).
Error apiError(int status, std::string message);

// Reads fields of a JSON object; the first problem is remembered and reported by finish() as
// a 400 naming the field, so a handler validates everything before it writes anything.
class BodyReader {
 public:
  explicit BodyReader(const Json& body) : body_(body) {}

  bool has(const char* key) const;
  std::optional<std::string> optString(const char* key, std::size_t maxBytes = 10'000);
  std::string string(const char* key, std::size_t maxBytes = 10'000);  // required
  std::optional<std::int64_t> optInteger(const char* key, std::int64_t min = INT64_MIN, std::int64_t max = INT64_MAX);
  std::int64_t integer(const char* key, std::int64_t min = INT64_MIN, std::int64_t max = INT64_MAX);
  std::optional<double> optNumber(const char* key);
  std::optional<bool> optBool(const char* key);
  // An object or array, kept as JSON text; null and absent give nothing.
  std::optional<std::string> optJsonText(const char* key, std::size_t maxBytes = 256 * 1024);

  void fail(std::string message);
  Result<void> finish() const;

 private:
  const Json* find(const char* key) const;

  const Json& body_;
  std::optional<std::string> error_;
};

// Query-string numbers: nothing when absent, an error when present but not in range.
Result<std::optional<std::int64_t>> queryInteger(const std::string& text, const char* name, std::int64_t min,
                                                 std::int64_t max);

}  // namespace orlavin::cloud
