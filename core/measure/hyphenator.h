#pragma once
// Hyphenation points of words, from the system's libhyphen dictionaries (the same ones the
// web view uses for `hyphens: auto`). Only languages with an installed dictionary hyphenate.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/measure/u16_hash.h"

namespace orlavin::measure {

class Hyphenator {
 public:
  // The dictionary for a book language ("en", "de", "en-GB"…), or null when none is
  // installed. `dictionaryDir` is where the .dic files live.
  static std::unique_ptr<Hyphenator> forLanguage(std::string_view language,
                                                 const std::string& dictionaryDir = "/usr/share/hyphen");
  ~Hyphenator();
  Hyphenator(const Hyphenator&) = delete;
  Hyphenator& operator=(const Hyphenator&) = delete;

  // Offsets (UTF-16, inside `word`) after which the word may break with a hyphen, ascending.
  // `word` is letters only. Words shorter than 5 letters or starting with a capital letter
  // are left whole: hyphenating less than the web view may keeps a measured page at least
  // as long as the drawn one, never shorter.
  const std::vector<int>& points(std::u16string_view word);

 private:
  struct Dict;
  explicit Hyphenator(std::unique_ptr<Dict> dict);
  std::vector<int> compute(std::u16string_view word) const;

  std::unique_ptr<Dict> dict_;
  std::unordered_map<std::u16string, std::vector<int>, TransparentU16Hash, std::equal_to<>> cache_;
};

}  // namespace orlavin::measure
