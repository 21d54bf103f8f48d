// Fuzz target for the service's own readers of outside input: catalogue headers, ISBNs, time
// text, search keys, reset-link addresses, rate-limit options, and request bodies the way a
// route takes them — bounded parse, field-by-field reading, and the reply's dump of what was
// read. Deep and large inputs are part of the seeds. None may crash or hang.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cloud/service/abuse_limits.h"
#include "core/base/isbn.h"
#include "cloud/service/catalog_seed.h"
#include "cloud/service/redirect_policy.h"
#include "cloud/service/util.h"

namespace {

using namespace orlavin::cloud;

// What a create route does with a body: every field read with its type checked, nested values
// kept as text, and the body written back out as a reply would be.
void readLikeARoute(const Json& body) {
  BodyReader in(body);
  (void)in.optString("action", 100);
  (void)in.optString("title", 100);
  (void)in.optInteger("page", 0, 1000);
  (void)in.optNumber("progress");
  (void)in.optBool("flag");
  (void)in.optJsonText("toc", 1000);
  (void)in.optJsonText("verbTable", 64 * 1024);
  (void)in.string("text");
  (void)in.finish();
  (void)body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)readCatalogHeader(text);
  (void)orlavin::isbn::parse(text.substr(0, 64));
  (void)parseIsoTime(text.substr(0, 64));
  (void)validUtf8(text);
  (void)lowerKey(text.substr(0, 4096));
  (void)containsPattern(text.substr(0, 4096));
  (void)parseUrl(text.substr(0, 4096));
  (void)redirectAllowed({"orlavin://localhost/", "http://127.0.0.1:5173/app/"}, text.substr(0, 4096));
  AbuseLimits limits;
  (void)setRateLimit(limits, text.substr(0, 200));

  auto body = parseRequestBody(text);
  if (body) readLikeARoute(*body);
  // Stored values are read back through the same bound.
  Json stored = storedJson(std::string(text));
  (void)stored.dump(-1, ' ', false, Json::error_handler_t::replace);
  return 0;
}
