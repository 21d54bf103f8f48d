// The dictzip header parser on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/dict/dictzip_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto header = orlavin::dict::parseDictzipHeader(std::span(data, size));
  if (header.ok() && header->dataStart > size + 2) __builtin_trap();
  return 0;
}
