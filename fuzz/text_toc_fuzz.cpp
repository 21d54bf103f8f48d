// Fuzz target: table-of-contents detection (with and without a language), mapping of the
// detected entries to sentences, and language detection, over UTF-8 input.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/log/log_facility.h"
#include "core/text/language_detector.h"
#include "core/text/text_chars.h"
#include "core/text/toc_detector.h"
#include "core/text/toc_mapping.h"

// Checks two invariants on arbitrary bytes: every offset from matchTocPatterns lies within the
// decoded text, and every entry extractToc returns has a non-negative sentence index; abort turns
// a violation into a crash the fuzzer records.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orlavin::text;
  // The function-local static configures logging once per process, on the first input, so later
  // inputs skip it.
  static const bool quiet = orlavin::log::Facility::instance().configure({orlavin::log::Level::Error, false, std::nullopt});
  (void)quiet;
  const std::u16string raw = fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  auto iso = detectIso639_3(raw);
  // Runs pattern matching three times on the same text, once with no language and once with each
  // fixed code, so every language branch sees each input.
  for (std::optional<std::string_view> code : {std::optional<std::string_view>(), std::optional<std::string_view>("eng"),
                                               std::optional<std::string_view>("cmn")}) {
    for (const DetectedTocEntry& e : matchTocPatterns(raw, code)) {
      if (e.charOffset < 0 || e.charOffset > static_cast<int>(raw.size())) std::abort();
    }
  }
  auto toc = resolveToc(raw, std::nullopt, iso ? std::optional<std::string_view>(*iso) : std::nullopt);
  // Appends a title that is absent from the text and an empty title with a negative last field, so
  // extractToc must also handle entries it cannot place.
  toc.push_back({1, "a title nowhere", std::nullopt});
  toc.push_back({1, "", -5});
  for (const TocEntry& e : extractToc(raw, toc)) {
    if (e.sentenceIndex < 0) std::abort();
  }
  return 0;
}
