#pragma once
// The grammar rules the vocabulary shares with the interface's word views: the display order
// of the category groups and the article rule of noun base forms.

#include <array>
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

}  // namespace orlavin::study
