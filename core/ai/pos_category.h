#pragma once
// Parts of speech as the study features group them. Dictionaries and models name them in
// many ways ("Proper Noun", "ADJ", "sconj"); every name that comes back from outside is
// normalised to one of the ten categories here.

#include <optional>
#include <string>
#include <string_view>

namespace orlavin::ai {

// noun, verb, adjective, adverb, preposition, conjunction, article, pronoun, particle, other.
// The category of a reported name, matched lower-cased and trimmed (names of several words as
// written, with blanks or underscores); "other" for an empty, missing or unknown name.
std::string_view mapPOSCategory(std::optional<std::string_view> raw);

}  // namespace orlavin::ai
