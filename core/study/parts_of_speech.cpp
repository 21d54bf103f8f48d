#include "core/study/parts_of_speech.h"

#include "core/text/text_chars.h"

namespace orlavin::study {

namespace {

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
  if (lower.starts_with(g + u" ") && lower.size() == w.size()) return text::toUtf8(stripPrefix(w, g.size() + 1));
  return std::string(word);
}

}  // namespace orlavin::study
