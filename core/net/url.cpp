/*
 * Builds origins and paths with libcurl's URL parser and does both percent-encodings by hand. Each
 * parsing function takes a fresh CURLU handle, freed by UrlDeleter, and sets the whole address on
 * it. It then reads parts through part(), which copies curl's text, frees it, and turns any
 * failure into nothing. FormQuery only collects pairs; the encoding happens when str() or
 * appendTo() is called.
 */
#include "core/net/url.h"

#include <arpa/inet.h>

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace orlavin::net {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Unlike std::isalnum, this test does not depend on the locale, so bytes of non-ASCII letters are
// never kept.
bool isAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void percent(std::string& out, unsigned char c) {
  out += '%';
  // The high nibble comes first, then the low one: byte 0xC3 becomes "%C3".
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::string formEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Unlike encodeUriComponent, this encodes ~ ! ' ( ) and turns a space into '+': "a+b~" gives
    // "a%2Bb%7E".
    if (isAsciiAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else percent(out, c);
  }
  return out;
}

}  // namespace

std::optional<std::string> originOf(std::string_view url) {
  // A leading '/' marks a relative path, which has no origin.
  if (url.empty() || url.front() == '/') return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return std::nullopt;
  std::string text(url);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  auto scheme = part(u.get(), CURLUPART_SCHEME);
  auto host = part(u.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  std::string origin = lower(*scheme) + "://" + lower(*host);
  if (auto port = part(u.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) origin += ":" + *port;
  return origin;
}

bool isSafeCloudOrigin(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || url.empty()) return false;
  std::string text(url);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  // Any user or password part refuses the address, because the text before "@" could look like an
  // allowed host.
  if (part(u.get(), CURLUPART_USER) || part(u.get(), CURLUPART_PASSWORD)) return false;
  auto scheme = part(u.get(), CURLUPART_SCHEME);
  auto host = part(u.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return false;
  const std::string s = lower(*scheme), h = lower(*host);
  if (s == "https") return true;
  if (s != "http") return false;
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  // curl gives an IPv6 host with its brackets, hence the comparison with "[::1]".
  return h == "localhost" || h == "[::1]";
}

std::string pathOf(std::string_view url) {
  // A relative path is cut at the first '?' or '#' without parsing; when neither is present, npos
  // keeps the whole text.
  if (!url.empty() && url.front() == '/') {
    auto end = url.find_first_of("?#");
    return std::string(url.substr(0, end));
  }
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  std::string text(url);
  // An address that cannot be parsed gives an empty path.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
  auto path = part(u.get(), CURLUPART_PATH);
  return path && !path->empty() ? *path : std::string("/");
}

std::string encodeUriComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isAsciiAlnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' ||
        c == '(' || c == ')')
      out += static_cast<char>(c);
    else
      percent(out, c);
  }
  return out;
}

FormQuery& FormQuery::add(std::string_view key, std::string_view value) {
  pairs_.emplace_back(std::string(key), std::string(value));
  return *this;
}

std::string FormQuery::str() const {
  std::string out;
  for (const auto& [key, value] : pairs_) {
    if (!out.empty()) out += '&';
    // Keys and values are both encoded, and pairs are joined with '&' in the order they were
    // added.
    out += formEncode(key);
    out += '=';
    out += formEncode(value);
  }
  return out;
}

std::string FormQuery::appendTo(std::string path) const {
  if (pairs_.empty()) return path;
  return path + "?" + str();
}

}  // namespace orlavin::net
