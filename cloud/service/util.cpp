/*
 * Shared helpers for the service: UTC timestamps as ISO text and back, random ids and secrets from
 * libsodium, and SHA-256 in hex. It also has UTF-8 validation, ICU case folding and collation
 * keys, LIKE patterns and trimming. JSON parsing always runs a depth pre-check before the parser
 * sees the text. BodyReader reads typed fields from a request object and keeps only the first
 * error. finish must be called after the reads to turn that error into a 400.
 */
#include "cloud/service/util.h"

#include <sodium.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <vector>
#include <cstdio>
#include <ctime>

namespace orlavin::cloud {

// Formats as YYYY-MM-DDTHH:MM:SS.mmmZ in UTC, with millisecond precision.
std::string isoTime(TimePoint when) {
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  int ms = static_cast<int>(millis % 1000);
  // Division truncates toward zero, so before the epoch the remainder is negative. For −1500 ms,
  // seconds −1 and ms −500 become seconds −2 and ms 500.
  if (ms < 0) {
    ms += 1000;
    --seconds;
  }
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buffer;
}

std::string nowIso() { return isoTime(std::chrono::system_clock::now()); }

std::string isoDaysFromNow(double days) {
  // The offset is truncated to whole milliseconds; negative days give a time in the past.
  auto offset = std::chrono::milliseconds(static_cast<std::int64_t>(days * 86'400'000.0));
  return isoTime(std::chrono::system_clock::now() + offset);
}

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<TimePoint> parseIsoTime(std::string_view text) {
  std::string copy(text);
  std::tm tm{};
  int ms = 0;
  // All seven fields must be read, so a time without milliseconds or with a missing part is
  // rejected.
  if (std::sscanf(copy.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec, &ms) != 7)
    return std::nullopt;
  // struct tm counts years from 1900 and months from 0.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm reads the fields as UTC, matching the "Z" that isoTime writes.
  return std::chrono::system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(ms);
}

std::string newId() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  // Sets the version nibble to 4 and the variant bits to 10, giving a random version-4 UUID in the
  // usual 8-4-4-4-12 hex form.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return out;
}

// 32 random bytes as URL-safe base64 without padding, so the secret can go into a link unescaped.
std::string newSecret() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // The macro's length includes the terminating null.
  char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(out, sizeof out, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The raw bytes are wiped once encoded, so only the returned text holds the secret.
  sodium_memzero(bytes, sizeof bytes);
  return out;
}

// Lower-case hex of the SHA-256 digest: 64 characters.
std::string sha256Hex(std::string_view data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Decodes each sequence from its lead byte. A lone continuation byte or a byte of 0xF8 and above
// is rejected, as is a sequence cut off at the end. For example, C3 A9 decodes to U+00E9, while C0
// 80 decodes to 0 in two bytes and is rejected as overlong.
bool validUtf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    if ((length == 2 && cp < 0x80) || (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += length;
  }
  return true;
}

// Lower-cases with the root locale, so no language-specific rules apply. This key is what
// dictionary lookups and the catalogue search compare.
std::string lowerKey(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string collationKey(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // Collators are not thread-safe to share; each request thread keeps its own.
  thread_local std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  // If ICU cannot build a collator, the lower-cased text stands in for the sort key.
  if (!collator) return lowerKey(text);
  // Secondary strength ignores case but keeps accents, so "Apple" and "apple" get one key while
  // "e" and "é" do not.
  collator->setStrength(icu::Collator::SECONDARY);
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The first call only measures the key; one extra byte is allowed for safety.
  std::vector<uint8_t> key(static_cast<std::size_t>(collator->getSortKey(unicode, nullptr, 0)) + 1);
  int32_t length = collator->getSortKey(unicode, key.data(), static_cast<int32_t>(key.size()));
  std::string hex;
  static const char* digits = "0123456789abcdef";
  // The key ends with a 0 byte, which is left out.
  for (int32_t i = 0; i + 1 < length; ++i) {
    hex += digits[key[static_cast<std::size_t>(i)] >> 4];
    hex += digits[key[static_cast<std::size_t>(i)] & 15];
  }
  return hex;
}

// Wraps the needle for a contains match and escapes LIKE wildcards with backslash; "50%" becomes
// "%50\%%".
std::string containsPattern(std::string_view lowerNeedle) {
  std::string out = "%";
  for (char c : lowerNeedle) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

// Strips spaces, tabs, CR and LF from both ends only; all-blank input gives an empty string.
std::string trimmed(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

// Counts bracket nesting outside strings without validating the JSON, and skips the character
// after a backslash inside a string. It stops at the first level over maxDepth, so deep input is
// refused before the parser recurses into it.
bool jsonDepthWithin(std::string_view text, std::size_t maxDepth) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

Json parseBoundedJson(std::string_view text) {
  if (!jsonDepthWithin(text)) return Json(Json::value_t::discarded);
  // With exceptions off, bad JSON comes back as a discarded value instead of throwing.
  return Json::parse(text, nullptr, false);
}

// Rejects in order: nesting too deep, malformed JSON, then a body that is not an object.
Result<Json> parseRequestBody(std::string_view text) {
  if (!jsonDepthWithin(text))
    return apiError(400, "The request body is nested too deeply (at most " + std::to_string(kMaxJsonDepth) + " levels)");
  Json body = Json::parse(text, nullptr, false);
  if (body.is_discarded()) return apiError(400, "Malformed JSON body");
  if (!body.is_object()) return apiError(400, "The request body must be a JSON object");
  return body;
}

// Reads JSON text kept in the database; missing, too deep or unparsable text becomes null.
Json storedJson(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  Json value = parseBoundedJson(*text);
  if (value.is_discarded()) return nullptr;
  return value;
}

Error apiError(int status, std::string message) { return Error{std::move(message), status, std::nullopt}; }

// A key set to JSON null counts as absent, so every optional reader returns nothing for it.
const Json* BodyReader::find(const char* key) const {
  if (!body_.is_object()) return nullptr;
  auto it = body_.find(key);
  if (it == body_.end() || it->is_null()) return nullptr;
  return &*it;
}

bool BodyReader::has(const char* key) const { return find(key) != nullptr; }

// Only the first message is kept; later failures do not overwrite it.
void BodyReader::fail(std::string message) {
  if (!error_) error_ = std::move(message);
}

std::optional<std::string> BodyReader::optString(const char* key, std::size_t maxBytes) {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (!value->is_string()) {
    fail(std::string(key) + " must be a string");
    return std::nullopt;
  }
  const auto& text = value->get_ref<const std::string&>();
  if (text.size() > maxBytes) {
    fail(std::string(key) + " is too long");
    return std::nullopt;
  }
  return text;
}

// A missing key records "is required" and returns an empty string; other errors come from
// optString.
std::string BodyReader::string(const char* key, std::size_t maxBytes) {
  if (!find(key)) {
    fail(std::string(key) + " is required");
    return {};
  }
  return optString(key, maxBytes).value_or(std::string());
}

std::optional<std::int64_t> BodyReader::optInteger(const char* key, std::int64_t min, std::int64_t max) {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  std::optional<std::int64_t> number;
  // A float is accepted only when it is whole: 3.0 gives 3 and 3.5 fails.
  if (value->is_number_integer()) {
    number = value->get<std::int64_t>();
  } else if (value->is_number_float()) {
    double d = value->get<double>();
    if (d == static_cast<double>(static_cast<std::int64_t>(d))) number = static_cast<std::int64_t>(d);
  }
  if (!number) {
    fail(std::string(key) + " must be an integer");
    return std::nullopt;
  }
  if (*number < min || *number > max) {
    fail(std::string(key) + " is out of range");
    return std::nullopt;
  }
  return number;
}

// Like string: missing means "is required" and a 0 result, which callers must not use once finish
// reports the error.
std::int64_t BodyReader::integer(const char* key, std::int64_t min, std::int64_t max) {
  if (!find(key)) {
    fail(std::string(key) + " is required");
    return 0;
  }
  return optInteger(key, min, max).value_or(0);
}

std::optional<double> BodyReader::optNumber(const char* key) {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (!value->is_number()) {
    fail(std::string(key) + " must be a number");
    return std::nullopt;
  }
  return value->get<double>();
}

std::optional<bool> BodyReader::optBool(const char* key) {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) {
    fail(std::string(key) + " must be true or false");
    return std::nullopt;
  }
  return value->get<bool>();
}

std::optional<std::string> BodyReader::optJsonText(const char* key, std::size_t maxBytes) {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (!value->is_object() && !value->is_array()) {
    fail(std::string(key) + " must be an object or a list");
    return std::nullopt;
  }
  std::string text = value->dump();
  if (text.size() > maxBytes) {
    fail(std::string(key) + " is too long");
    return std::nullopt;
  }
  return text;
}

// The body must still be an object here; otherwise the per-field reads all found nothing, and that
// is reported first.
Result<void> BodyReader::finish() const {
  if (!body_.is_object()) return apiError(400, "The request body must be a JSON object");
  if (error_) return apiError(400, *error_);
  return success();
}

// An empty parameter means absent. from_chars takes no sign or spaces, and trailing characters
// fail the end check. So "+5", " 5" and "12abc" are all rejected with the allowed range in the
// message.
Result<std::optional<std::int64_t>> queryInteger(const std::string& text, const char* name, std::int64_t min,
                                                 std::int64_t max) {
  if (text.empty()) return std::optional<std::int64_t>();
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || value < min || value > max)
    return apiError(400, std::string(name) + " must be an integer from " + std::to_string(min) + " to " +
                             std::to_string(max));
  return std::optional<std::int64_t>(value);
}

}  // namespace orlavin::cloud
