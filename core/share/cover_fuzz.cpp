// Fuzz target: covers come from the cloud as whatever bytes it stored; decoding them must
// fail cleanly or give a picture of the size it claims.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/share/share_card.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = orlavin::share::decodeCover(std::string_view(reinterpret_cast<const char*>(data), size));
  if (decoded.ok()) {
    const auto& pixels = *decoded;
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.stride < pixels.width * 4) std::abort();
    if (pixels.data.size() != static_cast<std::size_t>(pixels.stride) * pixels.height) std::abort();
  }
  return 0;
}
