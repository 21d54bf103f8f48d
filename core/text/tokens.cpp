/*
 * Splits display text into tokens by character class in one pass, then merges French and Italian
 * elisions in a second pass over the raw tokens. Separator runs, kana runs and Hangul runs are
 * each single tokens, each ideograph or CJK punctuation mark stands alone, and everything else
 * runs until one of those classes starts. The remaining functions classify a token or text as a
 * word, CJK or punctuation, and map tokens to their display type.
 */
#include "core/text/tokens.h"

#include "core/text/text_chars.h"

namespace orlavin::text {

namespace {

// Also includes U+2019, which isPunctuation does not, so "’" forms its own token yet is not
// counted as punctuation.
bool isSeparator(char16_t c) {
  switch (c) {
    case u'.': case u',': case u';': case u':': case u'!': case u'?': case u'\'': case u'\u2019':
    case u'(': case u')': case u'[': case u']': case u'{': case u'}': case u'\u2014': case u'\u2013':
    case u'-': case u'"':
      return true;
    default:
      return isWhiteSpace(c);
  }
}

// U+3000–U+303F and U+FF00–U+FFEF; each such unit becomes a one-unit token.
bool isCjkPunctOrFullWidth(char16_t c) { return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF); }
bool isIdeograph(char16_t c) { return c >= 0x4E00 && c <= 0x9FFF; }
bool isHiragana(char16_t c) { return c >= 0x3040 && c <= 0x309F; }
bool isKatakana(char16_t c) { return (c >= 0x30A0 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF); }
bool isHangul(char16_t c) { return c >= 0xAC00 && c <= 0xD7AF; }
bool isApostrophe(char16_t c) { return c == u'\'' || c == u'\u2019'; }
bool isLatinLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0xC0 && c <= 0x24F); }

// A run in the catch-all branch of tokenize stops at the first unit of any of these classes.
bool startsOwnToken(char16_t c) {
  return isSeparator(c) || isCjkPunctOrFullWidth(c) || isIdeograph(c) || isHiragana(c) || isKatakana(c) || isHangul(c);
}

// Returns i itself when s[i] fails pred; every caller passes an i whose unit satisfies pred, so
// each token has at least one unit and the loop advances.
template <class Pred>
std::size_t runOf(std::u16string_view s, std::size_t i, Pred pred) {
  while (i < s.size() && pred(s[i])) ++i;
  return i;
}

// OR-ing 0x20 folds ASCII capitals to lower case, so "L" and "QU" are heads too.
bool isElisionHead(std::u16string_view t) {
  if (t.size() == 1) {
    switch (t[0] | 0x20) {
      case u'l': case u'm': case u'd': case u'n': case u'j': case u's': case u'c':
        return true;
      default:
        return false;
    }
  }
  return t.size() == 2 && (t[0] | 0x20) == u'q' && (t[1] | 0x20) == u'u';
}

// An empty string is false, so empty tokens never count as kana or Hangul words.
bool allOf(std::u16string_view s, bool (*pred)(char16_t)) {
  if (s.empty()) return false;
  for (char16_t c : s)
    if (!pred(c)) return false;
  return true;
}

}  // namespace

std::vector<std::u16string> tokenize(std::u16string_view text) {
  std::vector<std::u16string> raw;
  std::size_t i = 0;
  while (i < text.size()) {
    char16_t c = text[i];
    std::size_t end;
    if (isSeparator(c)) end = runOf(text, i, isSeparator);
    else if (isCjkPunctOrFullWidth(c) || isIdeograph(c)) end = i + 1;
    else if (isHiragana(c)) end = runOf(text, i, isHiragana);
    else if (isKatakana(c)) end = runOf(text, i, isKatakana);
    else if (isHangul(c)) end = runOf(text, i, isHangul);
    else end = runOf(text, i, [](char16_t x) { return !startsOwnToken(x); });
    raw.emplace_back(text.substr(i, end - i));
    i = end;
  }
  std::vector<std::u16string> out;
  out.reserve(raw.size());
  // Merges head, a token that is exactly one apostrophe, and a token starting with a Latin letter:
  // "l'eau" becomes one token, but "l' eau" does not, because its separator run is "' " and two
  // units long.
  for (std::size_t k = 0; k < raw.size(); ++k) {
    if (k + 2 < raw.size() && isElisionHead(raw[k]) && raw[k + 1].size() == 1 && isApostrophe(raw[k + 1][0]) &&
        isLatinLetter(raw[k + 2][0])) {
      // Always written with U+2019, whichever apostrophe the input used.
      out.push_back(raw[k] + u"\u2019" + raw[k + 2]);
      k += 2;
      continue;
    }
    out.push_back(std::move(raw[k]));
  }
  return out;
}

bool isWordToken(std::u16string_view t) {
  if (t.empty()) return false;
  if (t.size() == 1 && isIdeograph(t[0])) return true;
  if (allOf(t, isHiragana) || allOf(t, isKatakana) || allOf(t, isHangul)) return true;
  // ß (U+00DF) lies inside U+00C0–U+024F.
  std::size_t i = runOf(t, 0, isLatinLetter);
  if (i == 0) return false;
  if (i == t.size()) return true;
  if (!isApostrophe(t[i])) return false;
  std::size_t j = runOf(t, i + 1, isLatinLetter);
  return j > i + 1 && j == t.size();
}

// Only the first unit is examined; the range U+3000–U+9FFF spans CJK punctuation, kana and the
// ideographs.
bool isCJK(std::u16string_view text) {
  if (text.empty()) return false;
  char16_t c = text[0];
  return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// Two-letter codes only; three-letter codes such as "jpn" are false.
bool isCJKLanguage(std::string_view code) { return code == "ja" || code == "zh" || code == "ko"; }

bool isPunctuation(std::u16string_view token) {
  if (token.empty()) return false;
  for (char16_t c : token) {
    switch (c) {
      case u'.': case u',': case u';': case u':': case u'!': case u'?': case u'\'': case u'(': case u')':
      case u'[': case u']': case u'{': case u'}': case u'-': case u'\u2014': case u'\u2013': case u'"':
        continue;
      default:
        if (!isWhiteSpace(c)) return false;
    }
  }
  return true;
}

// Punctuation takes precedence over the enabled flag.
TokenType resolveTokenType(std::u16string_view token, bool enabled) {
  if (isPunctuation(token)) return TokenType::Punctuation;
  return enabled ? TokenType::Active : TokenType::Disabled;
}

std::string_view tokenTypeName(TokenType type) {
  switch (type) {
    case TokenType::Punctuation: return "punctuation";
    case TokenType::Disabled: return "disabled";
    case TokenType::Active: return "active";
  }
  // Reached only for a value outside the three enumerators.
  return "active";
}

}  // namespace orlavin::text
