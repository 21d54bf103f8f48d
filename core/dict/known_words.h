#pragma once
// Words saved anywhere, recognised on the page of any book in their language: a word of the
// page recalls a saved entry when its own spelling, or its lemma, is the entry's word or base
// form (the base without its article: "das Haus" is "haus"). Entries of the book being read
// are left to the reader's own marks.
//
// Lemmas come from the device's dictionary and are remembered, so a page of words seen before
// costs only hash lookups. Not thread-safe: one thread uses a KnownWords at a time.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/api/review_api.h"

namespace orlavin::dict {

// The base form without a leading article, in lower case: "das Haus" → "haus", "l'eau" →
// "eau", "go" → "go".
std::string savedWordKey(std::string_view baseForm);

class KnownWords {
 public:
  // The lemma of a word as written on the page; nothing when the dictionary has none.
  using Lemmatizer = std::function<std::optional<std::string>(std::string_view word)>;

  // `entries`: the user's saved words of one language, from every book, oldest first.
  explicit KnownWords(std::vector<api::ReviewEntry> entries);

  // For each distinct word of the page (as written), the oldest saved entry from a book other
  // than `bookId` that it recalls; words without one are left out, the page's order kept.
  std::vector<std::pair<std::string, const api::ReviewEntry*>> match(std::span<const std::string> words,
                                                                     const std::string& bookId,
                                                                     const Lemmatizer& lemmaOf);

  std::size_t size() const { return entries_.size(); }

 private:
  const api::ReviewEntry* recalled(const std::string& key, const std::string& bookId) const;

  std::vector<api::ReviewEntry> entries_;
  std::unordered_map<std::string, std::vector<std::size_t>> byKey_;  // word and base keys → entries
  std::unordered_map<std::string, std::optional<std::string>> lemmas_;  // word as written → lemma key
};

}  // namespace orlavin::dict
