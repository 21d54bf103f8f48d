// Fuzz target for the update manifest reader: whatever the text, it answers with a manifest
// or one of its failure texts, and an accepted manifest names an address and a signature.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orlavin::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto manifest = parseManifest(text, "linux-x86_64");
  if (!manifest.ok()) {
    const auto& message = manifest.error().message;
    if (message != kInvalidReleaseMessage && message != kMissingUrlMessage && message != kMissingSignatureMessage) std::abort();
    return 0;
  }
  if (manifest->url.empty() || manifest->signature.empty()) std::abort();
  if (!parseSemVer(manifest->versionText)) std::abort();
  return 0;
}
