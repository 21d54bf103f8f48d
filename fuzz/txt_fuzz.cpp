// Fuzz target: the TXT book parser must turn any bytes into a result or an error.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/formats/content_hash.h"
#include "core/formats/txt_parser.h"
#include "core/formats/utf.h"
#include "core/log/log_facility.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    orlavin::log::Facility::instance().configure({orlavin::log::Level::Error, false, std::nullopt});
    return true;
  }();
  (void)quiet;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto result = orlavin::parseTxt(bytes);
  // Decoding is idempotent: what comes out is well-formed and survives a round trip.
  std::string again = orlavin::formats::encodeUtf8(result.text);
  if (orlavin::formats::decodeUtf8(again) != result.text && !(result.text.size() > 0 && result.text[0] == u'\uFEFF'))
    __builtin_trap();
  if (orlavin::md5Hex(result.text).size() != 32) __builtin_trap();
  return 0;
}
