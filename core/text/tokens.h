#pragma once
// Clickable word tokens of display text and the small predicates the reader and sentence
// analysis use on them.

#include <string>
#include <string_view>
#include <vector>

namespace orlavin::text {

// Consecutive tokens that together make up the whole text: separator runs (white space and
// . , ; : ! ? ' ’ ( ) [ ] { } — – - "), single CJK punctuation / full-width forms, single
// ideographs, kana runs, Hangul runs, and the rest between them. French/Italian elisions
// ("l'eau", "qu'il") are merged into one token written with the typographic apostrophe.
std::vector<std::u16string> tokenize(std::u16string_view text);

// Latin letters (A–Z, a–z, U+00C0–U+024F) with at most one inner apostrophe, a single
// ideograph, or a run of hiragana, katakana or Hangul syllables only.
bool isWordToken(std::u16string_view token);

// True when the first UTF-16 unit lies in U+3000–U+9FFF, U+F900–U+FAFF or U+AC00–U+D7AF.
bool isCJK(std::u16string_view text);

// "ja", "zh" and "ko".
bool isCJKLanguage(std::string_view languageCode);

bool isPunctuation(std::u16string_view token);

enum class TokenType { Punctuation, Disabled, Active };
TokenType resolveTokenType(std::u16string_view token, bool enabled);
std::string_view tokenTypeName(TokenType type);  // "punctuation", "disabled", "active"

}  // namespace orlavin::text
