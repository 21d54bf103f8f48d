/*
 * Implements the header's article, gender-colour and separable-verb rules. Each input is first
 * converted from UTF-8 to UTF-16, so trimming and lower-casing act on characters rather than
 * bytes. stripArticle and detectSeparableVerb convert their results back to UTF-8, while
 * genderColor returns one of four fixed colour literals.
 */
#include "core/study/parts_of_speech.h"

#include "core/text/text_chars.h"

namespace orlavin::study {

namespace {

// Cuts the first `length` UTF-16 units and trims what is left, so ("l' eau", 2) gives "eau".
std::u16string_view stripPrefix(std::u16string_view text, std::size_t length) {
  return text::trim(text.substr(length));
}

}  // namespace

std::string stripArticle(std::string_view word, std::string_view gender) {
  const std::u16string wide = text::fromUtf8(word);
  const std::u16string g = text::toLower(text::trim(text::fromUtf8(gender)));
  if (g.empty()) return std::string(word);
  const std::u16string_view w = text::trim(wide);
  const std::u16string lower = text::toLower(w);
  // The lower-cased prefix is compared with the gender; both are articles of a few letters
  // whose lower-case form has the length of the original.
  if (g == u"l'" && lower.starts_with(u"l'")) return text::toUtf8(stripPrefix(w, 2));
  // The size check skips the cut when lower-casing changed the length, because `g.size() + 1` is
  // counted in `lower` but cut from `w`. For ("der Tisch", "der"), "der " matches and 4 units go,
  // leaving "Tisch".
  if (lower.starts_with(g + u" ") && lower.size() == w.size()) return text::toUtf8(stripPrefix(w, g.size() + 1));
  return std::string(word);
}

std::string_view genderColor(std::string_view gender) {
  constexpr std::string_view kMasculine = "#1581BF";
  constexpr std::string_view kFeminine = "#E8548B";
  constexpr std::string_view kNeuter = "#36AE7C";
  constexpr std::string_view kOther = "#8B8B8B";
  // The gender is only lower-cased here, not trimmed, before the exact comparisons below.
  const std::u16string g = text::toLower(text::fromUtf8(gender));
  for (std::u16string_view article : {u"der", u"le", u"el", u"il", u"lo", u"m"}) {
    if (g == article) return kMasculine;
  }
  for (std::u16string_view article : {u"die", u"la", u"f"}) {
    if (g == article) return kFeminine;
  }
  if (g == u"das" || g == u"n") return kNeuter;
  return kOther;
}

std::optional<SeparableVerb> detectSeparableVerb(std::string_view category, std::string_view base,
                                                 std::string_view language) {
  // Category and language are matched exactly and with case; an empty base never splits.
  if (category != "verb" || base.empty() || (language != "de" && language != "German")) return std::nullopt;
  const std::u16string lower = text::toLower(text::fromUtf8(base));
  for (std::string_view prefix : kSeparablePrefixes) {
    // The prefixes are ASCII, so their length in UTF-8 and UTF-16 is the same.
    const std::u16string wide(prefix.begin(), prefix.end());
    if (lower.starts_with(wide) && lower.size() > wide.size()) {
      // The stem is cut from an unlowered copy of the base, so "Ausgehen" keeps "gehen" as
      // written. Counting in UTF-8 bytes works as a UTF-16 index because the matched prefix is
      // ASCII.
      return SeparableVerb{std::string(prefix), text::toUtf8(text::fromUtf8(base).substr(prefix.size()))};
    }
  }
  return std::nullopt;
}

}  // namespace orlavin::study
