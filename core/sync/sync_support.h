#pragma once
// Pieces every offline-first repository shares: what a repository needs from the core, the
// identifiers of records that exist only here, time stamps, and how a failed cloud call is
// classed.
//
// Threading: a SyncContext is used on the core loop only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json.h"
#include "core/base/json_text.h"
#include "core/base/result.h"
#include "core/net/http_client.h"
#include "core/store/sql_value.h"
#include "core/store/sqlite_host.h"

namespace orlavin::sync {

// The signed-in user's id, or nothing without a session.
using SignedInUser = std::function<std::optional<std::string>()>;

struct SyncContext {
  SqliteHost& db;
  // The user's own requests and the outbox's replays alike: a refused session is reported to
  // the session, which ends it only when the secret refused is the one held now.
  net::HttpClient& http;
  SignedInUser signedInUser;
  // Asks the outbox processor for a pass; called after every committed write with an entry.
  std::function<void()> trigger;
};

inline constexpr std::string_view kTempPrefix = "temp_";
inline constexpr std::string_view kLocalBookPrefix = "local_";
// The fixed key of the one-row preference and statistics tables.
inline constexpr std::string_view kLocalUser = "local";

inline bool isTempId(std::string_view id) { return id.starts_with(kTempPrefix); }
inline bool isLocalBookId(std::string_view id) { return id.starts_with(kLocalBookPrefix); }

// A random (version 4) UUID, lower-case hexadecimal with hyphens.
std::string newUuid();
std::string newTempId();       // "temp_" + UUID
std::string newLocalBookId();  // "local_" + UUID

// Now as ISO 8601 in UTC with milliseconds: "2026-12-15T15:33:25.123Z".
std::string nowIso();

// How a failed cloud call is treated. A write takes the offline path, and a failed replay goes
// uncounted, only when the cloud could not be reached (no connection, a time-out, 408, 429 or
// a 5xx); a refusal is an answer: passed on to the caller, or counted as an attempt. Reads fall
// back to the local copy on any failure.
enum class FailureClass { Unreachable, SessionRefused, Refused };
FailureClass classify(const Error& error);
inline bool isUnreachable(const Error& error) { return classify(error) == FailureClass::Unreachable; }

Error notSignedIn();

// Conversions between optional record fields and SQL cells.
inline SqlValue sqlText(const std::optional<std::string>& v) { return v ? SqlValue(*v) : SqlValue(); }
inline SqlValue sqlInt(const std::optional<int>& v) { return v ? SqlValue(std::int64_t{*v}) : SqlValue(); }
inline SqlValue sqlJson(const nlohmann::json& v) { return v.is_null() ? SqlValue() : SqlValue(dumpJson(v)); }
std::optional<int> optInt(const SqlRow& row, std::string_view column);
// A JSON cell; null when empty or unreadable.
nlohmann::json jsonCell(const SqlRow& row, std::string_view column);

// Optional fields of a JSON body: absent and null read as nothing.
std::optional<std::string> bodyText(const nlohmann::json& body, const char* key);
std::optional<int> bodyInt(const nlohmann::json& body, const char* key);

}  // namespace orlavin::sync
