#pragma once
// The grammar rules the vocabulary shares with the interface's word views: the display order
// of the category groups, the article rule of noun base forms and the colours of the genders.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orlavin::study {

// The vocabulary's category groups in display order. "particle" has no group of its own.
inline constexpr std::array<std::string_view, 9> kPosOrder = {
    "verb", "noun", "adjective", "adverb", "preposition", "conjunction", "article", "pronoun", "other"};

// The word without its leading article: ("der Tisch", "der") → "Tisch", ("l'eau", "l'") →
// "eau". Both are compared trimmed and in lower case; a word that does not begin with the
// gender followed by one blank (or with "l'" for that gender) comes back unchanged, as does
// any word when the gender is blank.
std::string stripArticle(std::string_view word, std::string_view gender);

// The colour a gender (an article or a gender letter, any letter case) is drawn in, as the
// interface's grammar tables draw it: der, le, el, il, lo, m masculine blue; die, la, f
// feminine pink; das, n neuter green; anything else grey. The elided "l'" says nothing of the
// gender and is grey.
std::string_view genderColor(std::string_view gender);

// German separable verb prefixes, tried in this order (the interface's grammar tables split
// a verb's base the same way).
inline constexpr std::array<std::string_view, 18> kSeparablePrefixes = {
    "ab", "an", "auf", "aus", "bei", "ein", "mit", "nach", "vor", "zu", "weg", "hin", "her", "um", "fest", "los", "statt", "teil"};

struct SeparableVerb {
  std::string prefix;
  std::string stem;  // with the base's own letter case
};

// The separable prefix of a German verb: "aufstehen" → "auf" + "stehen". Only for category
// "verb" and language "de" (or "German"); the first prefix of kSeparablePrefixes that the
// lower-cased base begins with while being longer wins. Purely textual: "antworten" gives
// "an" + "tworten".
std::optional<SeparableVerb> detectSeparableVerb(std::string_view category, std::string_view base,
                                                 std::string_view language);

}  // namespace orlavin::study
