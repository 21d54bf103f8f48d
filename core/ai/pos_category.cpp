/*
 * Maps a part-of-speech name onto one of ten categories through a fixed alias table: the name is
 * trimmed and lower-cased in UTF-16, then compared with each alias in turn.
 */
#include "core/ai/pos_category.h"

#include <array>
#include <utility>

#include "core/text/text_chars.h"

namespace orlavin::ai {

namespace {

// Numerals count as adjectives, interjections as particles, contractions ("vom") as
// prepositions.
constexpr std::array<std::pair<std::string_view, std::string_view>, 48> kAliases = {{
    {"noun", "noun"}, {"n", "noun"}, {"proper noun", "noun"}, {"proper_noun", "noun"}, {"propn", "noun"},
    {"verb", "verb"}, {"v", "verb"}, {"aux", "verb"}, {"auxiliary", "verb"}, {"auxiliary verb", "verb"},
    {"auxiliary_verb", "verb"}, {"modal", "verb"}, {"modal verb", "verb"}, {"modal_verb", "verb"},
    {"adjective", "adjective"}, {"adj", "adjective"}, {"numeral", "adjective"}, {"num", "adjective"},
    {"adverb", "adverb"}, {"adv", "adverb"},
    {"preposition", "preposition"}, {"prep", "preposition"}, {"adposition", "preposition"},
    {"contraction", "preposition"},
    {"conjunction", "conjunction"}, {"conj", "conjunction"}, {"subordinating conjunction", "conjunction"},
    {"coordinating conjunction", "conjunction"}, {"sconj", "conjunction"}, {"cconj", "conjunction"},
    {"article", "article"}, {"art", "article"}, {"det", "article"}, {"determiner", "article"},
    {"pronoun", "pronoun"}, {"pron", "pronoun"}, {"personal pronoun", "pronoun"}, {"indefinite pronoun", "pronoun"},
    {"relative pronoun", "pronoun"}, {"demonstrative pronoun", "pronoun"}, {"possessive pronoun", "pronoun"},
    {"reflexive pronoun", "pronoun"},
    {"particle", "particle"}, {"part", "particle"}, {"interjection", "particle"}, {"intj", "particle"},
    {"punct", "other"}, {"punctuation", "other"},
}};

}  // namespace

// Aliases are lower-case and matched whole, so " ADJ " becomes "adj" and then "adjective", while
// "Proper  Noun" with two inner blanks finds no alias and yields "other", since inner blanks are
// never collapsed. The first match returns, and no alias appears twice.
std::string_view mapPOSCategory(std::optional<std::string_view> raw) {
  if (!raw) return "other";
  const std::string key = text::toUtf8(text::toLower(text::trim(text::fromUtf8(*raw))));
  for (const auto& [alias, category] : kAliases)
    if (alias == key) return category;
  return "other";
}

}  // namespace orlavin::ai
