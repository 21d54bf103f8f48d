/*
 * Implements the helpers that the offline-first repositories share: random UUIDs and the prefixed
 * ids built on them, UTC time stamps with milliseconds, the classing of a failed cloud call by its
 * HTTP status, and tolerant readers of optional SQL cells and JSON body fields. Every function
 * stands alone and keeps no state.
 */
#include "core/sync/sync_support.h"

#include <uuid/uuid.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace orlavin::sync {

std::string newUuid() {
  uuid_t raw;
  uuid_generate_random(raw);
  // Holds the 36 characters of hyphenated UUID text plus the terminating NUL that
  // uuid_unparse_lower writes.
  char text[37];
  uuid_unparse_lower(raw, text);
  return text;
}

std::string newTempId() { return std::string(kTempPrefix) + newUuid(); }
std::string newLocalBookId() { return std::string(kLocalBookPrefix) + newUuid(); }

std::string nowIso() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Seconds and milliseconds both come from one clock reading, so they cannot disagree. For
  // example, 1700000000123 ms gives 1700000000 s and the fraction .123.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  // gmtime_r fills a struct the caller owns, so calls share no static buffer.
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

FailureClass classify(const Error& error) {
  // An error with no HTTP status means no answer arrived at all, so it is treated as unreachable.
  if (!error.status) return FailureClass::Unreachable;
  const int status = *error.status;
  if (status == 408 || status == 429 || status >= 500) return FailureClass::Unreachable;
  if (status == 401) return FailureClass::SessionRefused;
  // Any other status, such as 400, 403 or 404, is an answer from the cloud and is classed as a
  // refusal.
  return FailureClass::Refused;
}

Error notSignedIn() { return Error::of(ErrorCode::Unauthenticated, "not signed in"); }

std::optional<int> optInt(const SqlRow& row, std::string_view column) {
  auto v = row.optionalInteger(column);
  if (!v) return std::nullopt;
  return static_cast<int>(*v);
}

nlohmann::json jsonCell(const SqlRow& row, std::string_view column) {
  auto text = row.optionalText(column);
  if (!text || text->empty()) return nullptr;
  // Parsing with exceptions off yields a discarded value on malformed text, and that value is
  // turned into null.
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

std::optional<std::string> bodyText(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int> bodyInt(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  // Only integer-typed JSON numbers are read; 3.5 or "3" give nothing.
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int>();
}

}  // namespace orlavin::sync
