// Fuzz target: the HTML book parser must turn any bytes into a result or an error.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/formats/html_parser.h"
#include "core/formats/utf.h"
#include "core/log/log_facility.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    orlavin::log::Facility::instance().configure({orlavin::log::Level::Error, false, std::nullopt});
    return true;
  }();
  (void)quiet;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto result = orlavin::parseHtml(bytes);
  // stripHtml's last steps: no run of three line feeds, nothing to trim at either end.
  if (result.text.find(u"\n\n\n") != std::u16string::npos) __builtin_trap();
  if (orlavin::formats::trim(result.text).size() != result.text.size()) __builtin_trap();
  return 0;
}
