#pragma once
// The update manifest the update endpoint serves, read for this build's platform.
//
//   {"version": "1.2.0", "notes": "…", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
//
// A manifest for one platform may carry "url" and "signature" at the top level instead.

#include <optional>
#include <string>
#include <string_view>

#include "core/base/json.h"
#include "core/base/result.h"
#include "core/update/semver.h"

namespace orlavin::update {

// What replaces "{{target}}" in the endpoint: the operating system's name.
std::string_view targetName();
// The key of this build's entry in "platforms": "«os»-«architecture»" ("linux-x86_64").
std::string platformKey();

inline constexpr std::string_view kTargetPlaceholder = "{{target}}";
// The endpoint with "{{target}}" replaced (every occurrence) by `target`.
std::string manifestAddress(std::string_view endpoint, std::string_view target);

// The failure texts the interface shows as they are.
inline constexpr std::string_view kInvalidReleaseMessage = "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view kMissingUrlMessage = "the `url` field was not set on the updater response";
inline constexpr std::string_view kMissingSignatureMessage = "the `signature` field was not set on the updater response";

struct Manifest {
  SemVer version;
  std::string versionText;            // as written
  std::optional<std::string> notes;   // line breaks kept
  std::optional<std::string> pubDate; // as written
  std::string url;
  std::string signature;
  nlohmann::json raw;                 // the whole document as received
};

// Reads a manifest for the platform `platform`. Text that is not a JSON object, a "version"
// that is not a semantic version, or fields of the wrong type fail with kInvalidReleaseMessage;
// no entry for the platform, or one without "url", fails with kMissingUrlMessage; one without
// "signature" with kMissingSignatureMessage.
Result<Manifest> parseManifest(std::string_view text, std::string_view platform);

}  // namespace orlavin::update
