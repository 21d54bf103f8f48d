// Fuzz target for the stored display-to-raw map: decoding never fails on any text, and what
// decodes encodes back to a text that decodes to the same list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/store/display_map_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = orlavin::store::decodeDisplayMap(text);
  if (decoded && orlavin::store::decodeDisplayMap(orlavin::store::encodeDisplayMap(*decoded)) != decoded) std::abort();
  return 0;
}
