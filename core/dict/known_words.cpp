/*
 * Matches a page's words against the saved entries of one language. The constructor indexes every
 * entry under its lower-cased word and its article-free base key. match looks up each distinct
 * page word first by spelling, then through the caller's lemmatizer, whose answers it caches per
 * written word. Returned pointers point into entries_, which is only written by the constructor.
 */
#include "core/dict/known_words.h"

#include <array>
#include <unordered_set>

#include "core/text/text_chars.h"

namespace orlavin::dict {
namespace {

// Remembered lemmas are dropped wholesale past this many words (a few megabytes).
constexpr std::size_t kMaxRememberedLemmas = 100'000;

// Lower-cases by converting through UTF-16 and back.
std::string lower(std::string_view s) { return text::toUtf8(text::toLower(text::fromUtf8(s))); }

}  // namespace

std::string savedWordKey(std::string_view baseForm) {
  std::string key = lower(baseForm);
  while (!key.empty() && key.front() == ' ') key.erase(key.begin());
  // Only leading blanks are trimmed. The apostrophe spelling is two bytes long and the other
  // spelling four, so "l'eau" keeps "eau".
  if (key.starts_with("l'") || key.starts_with("l\xE2\x80\x99")) return key.substr(key[1] == '\'' ? 2 : 4);
  static constexpr std::array<std::string_view, 16> kArticles = {
      "der", "die", "das", "le", "la", "les", "un", "une", "el", "los", "las", "il", "lo", "de", "het", "the"};
  // Only the first word is tested and at most one article is removed. A word with no blank, such
  // as "derart", is returned whole.
  const auto blank = key.find(' ');
  if (blank != std::string::npos) {
    const std::string_view first(key.data(), blank);
    for (auto article : kArticles)
      if (first == article) return key.substr(blank + 1);
  }
  return key;
}

KnownWords::KnownWords(std::vector<api::ReviewEntry> entries) : entries_(std::move(entries)) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& entry = entries_[i];
    std::string wordKey = lower(entry.word);
    // Indices are pushed in entry order, so every list under a key runs oldest first.
    if (!wordKey.empty()) byKey_[wordKey].push_back(i);
    if (entry.baseForm && !entry.baseForm->empty()) {
      std::string baseKey = savedWordKey(*entry.baseForm);
      // A base equal to the word would list the same entry twice under one key.
      if (!baseKey.empty() && baseKey != wordKey) byKey_[baseKey].push_back(i);
    }
  }
}

const api::ReviewEntry* KnownWords::recalled(const std::string& key, const std::string& bookId) const {
  auto found = byKey_.find(key);
  if (found == byKey_.end()) return nullptr;
  for (std::size_t i : found->second)
    if (entries_[i].bookId.value_or("") != bookId) return &entries_[i];
  return nullptr;
}

std::vector<std::pair<std::string, const api::ReviewEntry*>> KnownWords::match(std::span<const std::string> words,
                                                                               const std::string& bookId,
                                                                               const Lemmatizer& lemmaOf) {
  std::vector<std::pair<std::string, const api::ReviewEntry*>> out;
  // With no entries nothing can match, so the lemmatizer is never called.
  if (entries_.empty()) return out;
  std::unordered_set<std::string_view> seen;
  for (const auto& word : words) {
    // Empty words and repeats are skipped, so each word is reported at its first position.
    if (word.empty() || !seen.insert(word).second) continue;
    const api::ReviewEntry* entry = recalled(lower(word), bookId);
    if (!entry && lemmaOf) {
      auto remembered = lemmas_.find(word);
      if (remembered == lemmas_.end()) {
        // The whole cache is dropped when full rather than evicting single words.
        if (lemmas_.size() >= kMaxRememberedLemmas) lemmas_.clear();
        auto lemma = lemmaOf(word);
        // Words with no lemma are cached as nullopt, so they are not asked about again. Lemmas are
        // lowered to match byKey_'s keys.
        remembered = lemmas_.emplace(word, lemma ? std::optional<std::string>(lower(*lemma)) : std::nullopt).first;
      }
      if (remembered->second) entry = recalled(*remembered->second, bookId);
    }
    if (entry) out.emplace_back(word, entry);
  }
  return out;
}

}  // namespace orlavin::dict
