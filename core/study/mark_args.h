#pragma once
// What marking a looked-up word stores with it: the word as tapped, its base form (a noun's
// with its article), the meaning, the entry's grammar, where in the book it was tapped and
// the paragraph around it as context.

#include <optional>
#include <string>
#include <string_view>

#include "bridge/commands.gen.h"
#include "core/layout/page.h"

namespace orlavin::study {

struct MarkWordArgs {
  std::string word;
  std::optional<std::string> baseForm;
  std::optional<std::string> meaning;
  std::string language;
  // The entry's grammar and where the word stands; each absent when unknown.
  std::optional<std::string> pos;
  std::optional<std::string> posCategory;
  std::optional<bridge::VerbTable> verbTable;
  std::optional<bridge::NounInfo> nounInfo;
  std::optional<std::string> context;
  std::optional<std::string> contextTranslation;
  std::optional<int> rawStart;
};

// "«gender» «base»" for a noun with both, so "Kopf" of a "der" noun is stored as "der Kopf";
// a base that already begins with its article ("der Kopf") stays as it is.
std::string prefixBaseFormWithGender(std::string_view baseForm, const std::optional<bridge::NounInfo>& nounInfo);

// The word is located where it was tapped (`tappedPageOffset`, a display offset on the page)
// when the reader knows it — the same letters may stand earlier on the page — else at its
// first occurrence on the page, letter case aside. The context is the paragraph around it on
// the page (at most 12 sentences or about 600 raw characters), else its sentence, else the
// first sentence of the page that holds the word.
MarkWordArgs buildMarkWordArgs(std::string_view selectedWord, const bridge::WordAnnotation& entry,
                               std::string_view language, const layout::Page& page,
                               std::optional<int> tappedPageOffset, std::u16string_view rawContent);

}  // namespace orlavin::study
