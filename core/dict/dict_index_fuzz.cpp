// The dictionary index parser on arbitrary bytes: the text is searched for a few keys taken
// from its own first bytes and for the description entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/dict/dict_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto index = orlavin::dict::DictIndex::fromText(text);
  for (std::size_t length : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
    if (length <= size) (void)index->find(text.substr(0, length));
  }
  (void)index->find("haus");
  (void)index->meta("short");
  const auto newline = text.find('\n');
  (void)orlavin::dict::parseIndexLine(text.substr(0, newline));
  return 0;
}
