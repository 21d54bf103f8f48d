// Fuzz target: restoring a search index from stored sections. The input is a JSON object
// from section key to section text, as the search-index store hands it over; whatever it
// holds, the import either fails with an error or yields an index that searches without
// crashing.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "core/log/log_facility.h"
#include "core/search/dual_search_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orlavin::search;
  static const bool quiet =
      orlavin::log::Facility::instance().configure({orlavin::log::Level::Error, false, std::nullopt});
  (void)quiet;
  const auto parsed = nlohmann::json::parse(data, data + size, nullptr, false);
  if (!parsed.is_object()) return 0;
  SearchSections sections;
  for (const auto& [key, value] : parsed.items()) {
    if (value.is_string()) sections[key] = value.get<std::string>();
  }
  auto engine = DualSearchEngine::create("en");
  if (!engine.ok()) std::abort();
  if (!(*engine)->importSections(sections).ok()) return 0;
  orlavin::text::CachedSentence s;
  for (int i = 0; i < 4; ++i) {
    s.sentenceIdx = i;
    s.displayText = u"walking whale";
    (*engine)->hydrateSentence(s);
  }
  for (const char16_t* query : {u"walk", u"wlak whale", u"a b c"}) {
    auto matches = (*engine)->search(query, 50);
    if (matches.ok() && matches->size() > 50) std::abort();
  }
  return 0;
}
