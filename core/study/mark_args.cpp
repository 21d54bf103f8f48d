/*
 * Builds what is stored when a looked-up word is marked. It copies the entry's fields, turning
 * empty strings into absent ones, and puts a noun's article in front of its base form. It then
 * locates the word on the page: at the tap when one is given and falls in a sentence, otherwise at
 * its first case-insensitive occurrence. A located display position becomes a raw book offset
 * through its sentence's mapping, and that offset picks the paragraph, or else the sentence, used
 * as context. A word found nowhere in the page's sentences leaves rawStart unset and falls back to
 * a sentence search of the page's display text.
 */
#include "core/study/mark_args.h"

#include <unicode/unistr.h>

#include "core/text/cached_sentence.h"
#include "core/text/sentence_lookup.h"
#include "core/text/text_chars.h"

namespace orlavin::study {

namespace {

// toLower here uses ICU's default locale.
std::u16string lower(std::u16string_view s) {
  icu::UnicodeString u(false, s.data(), static_cast<int32_t>(s.size()));
  u.toLower();
  return std::u16string(u.getBuffer(), static_cast<std::size_t>(u.length()));
}

// Compares byte by byte with ASCII case folding only, so "Der Kopf" starts with "der " while
// non-ASCII bytes must match exactly.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
  }
  return true;
}

struct Located {
  const text::CachedSentence* sentence = nullptr;
  int rawStart = 0;
};

std::optional<Located> locate(std::u16string_view word, const layout::Page& page, std::optional<int> tapped) {
  if (tapped) {
    // The tap is a display offset relative to the page; adding the page's display start gives a
    // book-wide display offset.
    const int bookOffset = page.displayStart + *tapped;
    if (const auto* s = layout::sentenceContainingDisplay(page.sentences, bookOffset)) {
      // The offset inside the sentence's display text is mapped to the raw book offset.
      return Located{s, text::sentenceDisplayToBookRaw(*s, bookOffset - s->displayStart)};
    }
  }
  const std::u16string needle = lower(word);
  // An empty word matches nowhere.
  if (needle.empty()) return std::nullopt;
  for (const auto& s : page.sentences) {
    const auto at = lower(s.displayText).find(needle);
    // This takes the first sentence in page order that holds the word, and the first position
    // within it. Example from the tests: "hund" with no tap gives raw offset 4, the first "Hund".
    if (at != std::u16string::npos) return Located{&s, text::sentenceDisplayToBookRaw(s, static_cast<int>(at))};
  }
  return std::nullopt;
}

}  // namespace

std::string prefixBaseFormWithGender(std::string_view baseForm, const std::optional<bridge::NounInfo>& nounInfo) {
  if (baseForm.empty() || !nounInfo || nounInfo->gender.empty()) return std::string(baseForm);
  const std::string& gender = nounInfo->gender;
  // Already written with its article: adding it again would store "der der Kopf".
  const bool elided = gender.back() == '\'';
  if (startsWithIgnoringCase(baseForm, gender + " ") || (elided && startsWithIgnoringCase(baseForm, gender))) {
    return std::string(baseForm);
  }
  // Example: base "eau" with article "l'" becomes "l' eau".
  return gender + " " + std::string(baseForm);
}

MarkWordArgs buildMarkWordArgs(std::string_view selectedWord, const bridge::WordAnnotation& entry,
                               std::string_view language, const layout::Page& page,
                               std::optional<int> tappedPageOffset, std::u16string_view rawContent) {
  MarkWordArgs args;
  args.word = std::string(selectedWord);
  args.baseForm = prefixBaseFormWithGender(entry.base, entry.nounInfo);
  // Empty meaning, pos and posCategory stay absent instead of being stored as empty strings.
  if (!entry.meaning.empty()) args.meaning = entry.meaning;
  args.language = std::string(language);
  if (!entry.pos.empty()) args.pos = entry.pos;
  if (!entry.posCategory.empty()) args.posCategory = entry.posCategory;
  args.verbTable = entry.verbTable;
  args.nounInfo = entry.nounInfo;
  args.contextTranslation = entry.contextTranslation;

  const std::u16string word = text::fromUtf8(selectedWord);
  if (auto found = locate(word, page, tappedPageOffset)) {
    args.rawStart = found->rawStart;
    std::u16string context;
    // The paragraph lookup needs the raw text; without it, only the sentence fallback below
    // applies.
    if (!rawContent.empty()) {
      for (const auto& s : layout::paragraphContaining(page.sentences, rawContent, found->rawStart)) context += s.displayText;
    }
    if (context.empty()) {
      const auto* holder = layout::sentenceContaining(page.sentences, found->rawStart);
      // This is the sentence holding the raw offset when there is one, else the sentence the word
      // was found in.
      context = (holder ? holder : found->sentence)->displayText;
    }
    args.context = text::toUtf8(context);
  } else if (auto sentence = text::findSentenceContaining(page.displayText, word)) {
    args.context = text::toUtf8(*sentence);
  }
  return args;
}

}  // namespace orlavin::study
