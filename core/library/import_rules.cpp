/*
 * Small rules shared by the imports: a title from parsed metadata or a file name, an ASCII-only
 * catalogue file name, a cover MIME type from an extension, a create-request timeout scaled by
 * body size, and standard base64 through libsodium.
 */
#include "core/library/import_rules.h"

#include <algorithm>

#include <sodium.h>

#include "core/formats/utf.h"
#include "core/net/http_client.h"

namespace orlavin::library {

namespace {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string importTitle(const std::optional<std::string>& parsedTitle, std::string_view fileName) {
  if (parsedTitle) {
    const std::string_view trimmed = formats::trimUtf8(std::string_view(*parsedTitle));
    if (!trimmed.empty()) return std::string(trimmed);
  }
  std::string_view stem = fileName;
  // Drops the extension only when the part after the last dot has no slash, so the dot in
  // "dir.v2/book" stays. "My_Great-Book.txt" becomes "My Great Book".
  if (auto dot = stem.rfind('.'); dot != std::string_view::npos) {
    const std::string_view ext = stem.substr(dot + 1);
    if (ext.find('/') == std::string_view::npos && ext.find('.') == std::string_view::npos) stem = stem.substr(0, dot);
  }
  std::string spaced(stem);
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  const std::string_view trimmed = formats::trimUtf8(std::string_view(spaced));
  return trimmed.empty() ? "Untitled" : std::string(trimmed);
}

std::string catalogFileName(std::string_view catalogTitle) {
  std::string kept;
  for (char c : catalogTitle) {
    // Keeps ASCII letters, digits, white space, "-", "_" and "." and drops every non-ASCII byte,
    // so "Les Misérables" becomes "Les Misrables.txt".
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || isAsciiSpace(c) ||
                      c == '-' || c == '_' || c == '.';
    if (keep) kept.push_back(c);
  }
  // The cut to 100 bytes happens before trimming, so the final stem may be shorter still.
  if (kept.size() > 100) kept.resize(100);
  const std::string_view trimmed = formats::trimUtf8(std::string_view(kept));
  return (trimmed.empty() ? std::string("untitled") : std::string(trimmed)) + ".txt";
}

std::string coverMimeType(std::string_view extension) {
  const std::string ext = formats::asciiLower(extension);
  if (ext == "png") return "image/png";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "svg") return "image/svg+xml";
  return "image/jpeg";
}

int createBookTimeoutMs(std::uint64_t bodyBytes) {
  // Adds one millisecond per 50 body bytes to the default, so a 1,000,000-byte body adds 20,000
  // ms. The cap of one day keeps the result within int.
  const std::uint64_t ms = static_cast<std::uint64_t>(net::kDefaultTimeoutMs) + bodyBytes / 50;
  return static_cast<int>(std::min<std::uint64_t>(ms, 24ull * 60 * 60 * 1000));
}

std::string base64Encode(std::string_view bytes) {
  // Empty input returns an empty string before any buffer is sized.
  if (bytes.empty()) return {};
  const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(size, '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(size - 1);  // the terminating NUL
  return out;
}

}  // namespace orlavin::library
