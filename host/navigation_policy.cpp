/*
 * Decides where the web view may go: the app's own pages load in the window, mail and web
 * addresses go to the desktop, and everything else is refused. It also holds the page and cover
 * security policies, shortens addresses before they are logged, and recognises raster images by
 * their leading bytes.
 */
#include "host/navigation_policy.h"

#include <glib.h>

#include <memory>

namespace orlavin::host {

namespace {

constexpr std::string_view kOwnScheme = "orlavin";
constexpr std::string_view kOwnHost = "localhost";

// Lets unique_ptr release the parsed URI on every return path.
struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

UriPtr parse(std::string_view text) {
  // Copied because a string_view need not end in a null byte, and g_uri_parse needs one.
  const std::string owned(text);
  return UriPtr(g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, nullptr));
}

std::string lower(const char* text) {
  // A missing component becomes an empty string, so a URI without a host never equals kOwnHost.
  std::string out = text ? text : "";
  for (char& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

}  // namespace

const char* const kPageContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: https:; font-src 'self' data:; connect-src 'self'; media-src 'self' data: blob:; "
    "worker-src 'self' blob:; frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// A sandboxed document that may load nothing at all.
const char* const kCoverContentSecurityPolicy = "sandbox; default-src 'none'";

bool isOwnPage(std::string_view text) {
  UriPtr uri = parse(text);
  if (!uri) return false;
  const char* path = g_uri_get_path(uri.get());
  return lower(g_uri_get_scheme(uri.get())) == kOwnScheme && lower(g_uri_get_host(uri.get())) == kOwnHost &&
         g_uri_get_userinfo(uri.get()) == nullptr && g_uri_get_port(uri.get()) == -1 && path && path[0] == '/';
}

NavigationVerdict navigationVerdict(std::string_view text, NavigationRequest request) {
  // An own page is refused for any request other than InWindow, so it can never open in a new
  // window.
  if (isOwnPage(text)) return request == NavigationRequest::InWindow ? NavigationVerdict::Allow : NavigationVerdict::Refuse;
  UriPtr uri = parse(text);
  if (!uri) return NavigationVerdict::Refuse;
  const std::string scheme = lower(g_uri_get_scheme(uri.get()));
  if (scheme == "mailto") return NavigationVerdict::OpenOutside;
  if ((scheme == "http" || scheme == "https") && g_uri_get_host(uri.get()) && *g_uri_get_host(uri.get()))
    return NavigationVerdict::OpenOutside;
  return NavigationVerdict::Refuse;
}

std::string addressForLog(std::string_view text) {
  constexpr std::size_t kMaxLogged = 200;
  std::string cut(text.substr(0, text.find_first_of("?#")));
  // An address without a host (data:, javascript:, blob:) is all content: only its scheme is
  // written. mailto: keeps its address, file: its path.
  const std::size_t colon = cut.find(':');
  // Every character before the first colon must be a scheme character, so a colon inside a path or
  // a host with a port is not taken for a scheme.
  const bool hasScheme = colon != std::string::npos && colon > 0 && g_ascii_isalpha(cut[0]) &&
                         cut.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") == colon;
  if (hasScheme && cut.compare(colon, 3, "://") != 0) {
    std::string scheme = cut.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
    if (scheme != "mailto") cut = scheme + ":…";
  }
  // The limit applies after cutting; 300 remaining characters become the first 200 plus an
  // ellipsis.
  if (cut.size() > kMaxLogged) cut = cut.substr(0, kMaxLogged) + "…";
  return cut;
}

std::string rasterImageType(std::string_view b) {
  // The length check comes first, so input shorter than a signature never matches.
  auto startsWith = [&](std::string_view magic, std::size_t at = 0) { return b.size() >= at + magic.size() && b.substr(at, magic.size()) == magic; };
  if (startsWith("\xFF\xD8\xFF")) return "image/jpeg";
  if (startsWith("\x89PNG\r\n\x1A\n")) return "image/png";
  if (startsWith("GIF87a") || startsWith("GIF89a")) return "image/gif";
  // The second tag is checked at offset 8, after the four-byte tag and four length bytes.
  if (startsWith("RIFF") && startsWith("WEBP", 8)) return "image/webp";
  // An empty string means an unrecognised type.
  return "";
}

}  // namespace orlavin::host
