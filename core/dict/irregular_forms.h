#pragma once
// The irregular forms of the dictionaries' languages: the base form of a word that neither
// Hunspell's affix rules nor the dictionary's own form entries lead to ("war" → "sein",
// "went" → "go", "yeux" → "œil"). No packaged source links them for every language, so the
// lists are ours (core/dict/forms/<language>.txt, compiled in): the common irregular verbs'
// forms and the irregular plurals, one base per line as "base: form form …".

#include <optional>
#include <string_view>

namespace orlavin::dict {

// The base of a form written in lower case, for a two-letter language code ("pt-BR" reads as
// "pt"); nothing for a regular word, an unknown language, or a base form itself.
std::optional<std::string_view> irregularBase(std::string_view language, std::string_view lowerCaseForm);

}  // namespace orlavin::dict
