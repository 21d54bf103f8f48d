// Outside input of the library: an ISBN as typed, an Open Library search reply and a
// Project Gutenberg text. None may crash; a valid ISBN round-trips through its own forms.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/library/cover_resolver.h"
#include "core/library/gutenberg.h"
#include "core/base/isbn.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto isbn = orlavin::isbn::parse(input)) {
    if (orlavin::isbn::parse(isbn->isbn13)->isbn13 != isbn->isbn13) std::abort();
    if (isbn->isbn10 && orlavin::isbn::parse(*isbn->isbn10)->isbn13 != isbn->isbn13) std::abort();
  }
  (void)orlavin::library::coverFromSearchReply(input, "https://covers.example");
  const std::string stripped = orlavin::library::stripGutenbergBoilerplate(input);
  if (stripped.size() > input.size()) std::abort();
  return 0;
}
