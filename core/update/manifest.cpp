/*
 * Reads an update manifest, a JSON document, for one platform into a Manifest, and builds the
 * manifest's address from an endpoint template. parseManifest refuses oversized or deeply nested
 * text before handing it to the JSON parser. It then requires a "version" that parses as a
 * semantic version and reads the optional "notes" and "pub_date". It takes "url" and "signature"
 * from the platform's entry under "platforms", or from the top level when there is no "platforms".
 * targetName and platformKey are fixed at compile time by the compiler's predefined macros.
 */
#include "core/update/manifest.h"

namespace orlavin::update {

namespace {

// Manifests are a few kilobytes; the nesting of a real one is three levels.
constexpr std::size_t kMaxManifestBytes = 1u << 20;
// tooDeep checks nesting against this before the parser sees the text, so a deeply nested document
// is refused as invalid instead of being parsed.
constexpr int kMaxDepth = 16;

Error invalid() { return Error::of(ErrorCode::InvalidArgument, std::string(kInvalidReleaseMessage)); }

// Scans the raw bytes and counts brackets only outside strings, so "[[[" inside a string value
// does not count. Escapes are tracked, so \" does not end a string. For example, {"a":[{}]}
// reaches depth 3. It returns true as soon as a 17th bracket opens.
bool tooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxDepth) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

// A field that may be absent or null; any other type than a string makes the manifest invalid.
Result<std::optional<std::string>> optionalText(const nlohmann::json& object, std::string_view name) {
  auto it = object.find(name);
  // An explicit null is treated exactly like an absent field.
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return invalid();
  return std::optional<std::string>{it->get<std::string>()};
}

}  // namespace

std::string_view targetName() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#else
  return "unknown";
#endif
}

std::string platformKey() {
#if defined(__x86_64__)
  constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__)
  constexpr std::string_view arch = "aarch64";
#elif defined(__i386__)
  constexpr std::string_view arch = "i686";
#elif defined(__arm__)
  constexpr std::string_view arch = "armv7";
#else
  constexpr std::string_view arch = "unknown";
#endif
  return std::string(targetName()) + "-" + std::string(arch);
}

std::string manifestAddress(std::string_view endpoint, std::string_view target) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = endpoint.find(kTargetPlaceholder, start);
    out.append(endpoint.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    out.append(target);
    start = at + kTargetPlaceholder.size();
  }
}

Result<Manifest> parseManifest(std::string_view text, std::string_view platform) {
  if (text.size() > kMaxManifestBytes || tooDeep(text)) return invalid();
  // Exceptions are turned off, so malformed text yields a discarded value instead of throwing.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return invalid();

  Manifest m;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return invalid();
  m.versionText = version->get<std::string>();
  auto parsed = parseSemVer(m.versionText);
  if (!parsed) return invalid();
  m.version = std::move(*parsed);
  ORLAVIN_TRY(m.notes, optionalText(doc, "notes"));
  ORLAVIN_TRY(m.pubDate, optionalText(doc, "pub_date"));

  // This platform's entry, or the top level of a one-platform manifest.
  const nlohmann::json* entry = &doc;
  // A "platforms" that is null counts as absent, and the top level is read as a one-platform
  // manifest.
  if (auto platforms = doc.find("platforms"); platforms != doc.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return invalid();
    auto mine = platforms->find(platform);
    // A missing entry is reported as a missing url, not as an invalid release.
    if (mine == platforms->end() || mine->is_null()) return Error::of(ErrorCode::InvalidArgument, std::string(kMissingUrlMessage));
    if (!mine->is_object()) return invalid();
    entry = &*mine;
  }
  ORLAVIN_TRY(auto url, optionalText(*entry, "url"));
  // An empty string counts as missing, just like an absent or null field.
  if (!url || url->empty()) return Error::of(ErrorCode::InvalidArgument, std::string(kMissingUrlMessage));
  ORLAVIN_TRY(auto signature, optionalText(*entry, "signature"));
  if (!signature || signature->empty()) return Error::of(ErrorCode::InvalidArgument, std::string(kMissingSignatureMessage));
  m.url = std::move(*url);
  m.signature = std::move(*signature);
  // `doc` is moved only after its last use through `entry`, which may point into it.
  m.raw = std::move(doc);
  return m;
}

}  // namespace orlavin::update
