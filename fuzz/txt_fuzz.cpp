// Fuzz target: the TXT book parser must turn any bytes into a result or an error.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/formats/txt_parser.h"
#include "core/log/log_facility.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    orlavin::log::Facility::instance().configure({orlavin::log::Level::Error, false, std::nullopt});
    return true;
  }();
  (void)quiet;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)orlavin::parseTxt(bytes);
  return 0;
}
