#pragma once
// Hyphenation points of words, from the system's libhyphen dictionaries (the same ones the
// web view uses for `hyphens: auto`). Only languages with an installed dictionary hyphenate.
//
// A dictionary loads once per process, on a thread of its own: libhyphen takes a few
// seconds over the German one, which must not hold the core loop.

#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/measure/u16_hash.h"

namespace orlavin::measure {

inline constexpr std::string_view kHyphenDictionaryDir = "/usr/share/hyphen";

// Starts loading the dictionary of a book language in the background, when one is installed
// and it is not loaded or loading yet. Cheap; any thread.
void preloadHyphenation(std::string_view language, std::string_view dictionaryDir = kHyphenDictionaryDir);

class Hyphenator {
 public:
  // A hyphenator for a book language ("en", "de", "en-GB"…), or null when no dictionary is
  // installed. Its dictionary may still be loading (see ready()). One thread at a time.
  static std::unique_ptr<Hyphenator> forLanguage(std::string_view language,
                                                 std::string_view dictionaryDir = kHyphenDictionaryDir);
  ~Hyphenator();
  Hyphenator(const Hyphenator&) = delete;
  Hyphenator& operator=(const Hyphenator&) = delete;

  // The dictionary has loaded (or failed to, and the hyphenator finds no points).
  bool ready() const;

  // Offsets (UTF-16, inside `word`) after which the word may break with a hyphen, ascending.
  // `word` is letters only; it is looked up lower-cased, as the web view does. Words shorter
  // than 5 letters stay whole, and no point lies closer than 2 letters (or the dictionary's
  // minimum) to either end. Waits for the dictionary when not ready.
  const std::vector<int>& points(std::u16string_view word);

  struct Dict;

 private:
  explicit Hyphenator(std::shared_future<std::shared_ptr<const Dict>> dict);
  std::vector<int> compute(std::u16string_view word) const;

  std::shared_future<std::shared_ptr<const Dict>> dict_;
  std::unordered_map<std::u16string, std::vector<int>, TransparentU16Hash, std::equal_to<>> cache_;
};

// Where a text may break with a hyphen: offsets (UTF-16, ascending) after which the page
// draws a soft hyphen and the line breaker may end a line with "-". The measuring probe and
// the drawn page both take their points from here, so the web view never hyphenates on its
// own (its dictionary load would hold the first page for seconds) and both break alike.
//
// A word is a run of letters and their combining marks. A run joined to more letters by an
// apostrophe ("don't", "l'eau") or touching a digit stays whole, as does anything shorter
// than 5 letters. The points of the words overlapping text[from, to) are appended to `out`,
// each word taken whole (a word that begins before `from` from its real start), so a text
// resumed mid-word gets the points the whole text has.
void appendHyphenationPoints(std::u16string_view text, std::size_t from, std::size_t to, Hyphenator& hyphenator,
                             std::vector<int>& out);
std::vector<int> hyphenationPoints(std::u16string_view text, Hyphenator& hyphenator);

}  // namespace orlavin::measure
