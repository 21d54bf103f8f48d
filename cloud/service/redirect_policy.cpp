/*
 * Parses hierarchical addresses into scheme, host, port, path and the remaining query or fragment,
 * and decides whether a reset link may point at one. parseUrl rejects white space, control
 * characters, quotes, angle brackets, backslashes and user parts, and it lower-cases the scheme
 * and host. validateResetPrefix applies that parse to configured prefixes and adds the port and
 * query rules. redirectAllowed parses both the target and each prefix and compares the parts,
 * never the raw text.
 */
#include "cloud/service/redirect_policy.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace orlavin::cloud {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool isHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::optional<int> defaultPort(const std::string& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

// Lower-casing first lets "%2E" and "%2e" both decode to '.'; then each '/'-separated segment is
// checked. For example, "/reset/%2E%2e/x" becomes "/reset/../x" and is caught. Only "%2e" is
// decoded, and other escapes stay as written.
bool hasDotSegment(std::string_view path) {
  std::string decoded = lower(path);
  for (std::size_t at = decoded.find("%2e"); at != std::string::npos; at = decoded.find("%2e"))
    decoded.replace(at, 3, ".");
  std::size_t start = 0;
  while (start <= decoded.size()) {
    std::size_t slash = decoded.find('/', start);
    std::string_view segment = std::string_view(decoded).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment == "." || segment == "..") return true;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

}  // namespace

std::optional<UrlParts> parseUrl(std::string_view url) {
  for (char c : url) {
    unsigned char u = static_cast<unsigned char>(c);
    // The bound of 0x20 covers space and every control character, and 0x7f is DEL.
    if (u <= 0x20 || u == 0x7f || c == '\\' || c == '"' || c == '<' || c == '>') return std::nullopt;
  }
  auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(url.substr(0, colon));
  // colon > 0 was checked above, so the scheme has at least one character to test.
  if (!std::isalpha(static_cast<unsigned char>(parts.scheme[0]))) return std::nullopt;
  for (char c : parts.scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;

  std::string_view after = url.substr(colon + 3);
  // The authority ends at the first '/', '?' or '#', and the tail keeps that character.
  std::size_t authorityEnd = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, authorityEnd);
  std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view() : after.substr(authorityEnd);
  // A user part is how a link names another host than the one it seems to start with.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view hostText = authority;
  std::string_view portText;
  bool hasPort = false;
  // A bracketed IPv6 host keeps its brackets. Only hex digits, ':' and '.' may appear inside them,
  // and anything after ']' must be ":port".
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    hostText = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      hasPort = true;
      portText = rest.substr(1);
    }
    for (char c : hostText.substr(1, hostText.size() - 2))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return std::nullopt;
  } else {
    // The first colon splits host from port, so "h:1:2" leaves the port text "1:2", which fails
    // the end check below.
    auto portColon = authority.find(':');
    if (portColon != std::string_view::npos) {
      hostText = authority.substr(0, portColon);
      portText = authority.substr(portColon + 1);
      hasPort = true;
    }
    for (char c : hostText)
      if (!isHostChar(c)) return std::nullopt;
  }
  if (hostText.empty()) return std::nullopt;
  parts.host = lower(hostText);
  if (hasPort) {
    int port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The port must be digits only, with nothing left over, and lie in 1..65535. "h:" gives empty
    // port text and is rejected.
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
      return std::nullopt;
    parts.port = port;
  }
  std::size_t pathEnd = tail.find_first_of("?#");
  parts.path = std::string(tail.substr(0, pathEnd));
  if (parts.path.empty()) parts.path = "/";
  if (pathEnd != std::string_view::npos) parts.rest = std::string(tail.substr(pathEnd));
  return parts;
}

Result<void> validateResetPrefix(const std::string& prefix) {
  auto parts = parseUrl(prefix);
  if (!parts) return Error::of("reset prefix " + prefix + " is not an address such as orlavin://localhost/");
  if ((parts->scheme == "http" || parts->scheme == "https") && !parts->port)
    return Error::of("reset prefix " + prefix + " must name its port (for example http://127.0.0.1:5173/)");
  if (!parts->rest.empty()) return Error::of("reset prefix " + prefix + " must not carry a query or fragment");
  return success();
}

bool redirectAllowed(const std::vector<std::string>& prefixes, std::string_view url) {
  auto target = parseUrl(url);
  if (!target || hasDotSegment(target->path)) return false;
  auto effectivePort = [](const UrlParts& p) { return p.port ? p.port : defaultPort(p.scheme); };
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& text) {
    auto prefix = parseUrl(text);
    if (!prefix) return false;
    if (prefix->scheme != target->scheme || prefix->host != target->host) return false;
    if (effectivePort(*prefix) != effectivePort(*target)) return false;
    const std::string& base = prefix->path;
    // The prefix path must be a textual start of the target path; the boundary test then follows.
    // For base "/reset", "/reset/x" passes on '/' and "/resetting" fails. Base "/" ends in '/' and
    // so covers every path.
    if (target->path.compare(0, base.size(), base) != 0) return false;
    // "/reset" covers "/reset" and "/reset/…", not "/resetting".
    return target->path.size() == base.size() || base.back() == '/' || target->path[base.size()] == '/';
  });
}

}  // namespace orlavin::cloud
