// Fuzz target for the service's own readers of outside input: catalogue headers, ISBNs, time
// text, search keys and JSON request bodies read field by field. None may crash or hang.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cloud/service/catalog_seed.h"
#include "cloud/service/util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orlavin::cloud;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)readCatalogHeader(text);
  (void)parseIsbn(text.substr(0, 64));
  (void)parseIsoTime(text.substr(0, 64));
  (void)validUtf8(text);
  (void)lowerKey(text.substr(0, 4096));
  (void)containsPattern(text.substr(0, 4096));
  Json body = Json::parse(text, nullptr, false);
  if (!body.is_discarded()) {
    BodyReader in(body);
    (void)in.optString("title", 100);
    (void)in.optInteger("page", 0, 1000);
    (void)in.optNumber("progress");
    (void)in.optJsonText("toc", 1000);
    (void)in.string("text");
    (void)in.finish();
  }
  return 0;
}
