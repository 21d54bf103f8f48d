// Fuzz target: sentence segmentation, display cleaning, the paragraph collapse, paragraph
// numbering, paragraphs of a page and word tokens, checking the invariants the reader's
// offsets rely on. The first byte chooses how the rest is read: as UTF-8, or as raw UTF-16
// code units (which may hold lone surrogates).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/text/cached_sentence.h"
#include "core/text/paragraphs.h"
#include "core/text/segmenter.h"
#include "core/text/text_chars.h"
#include "core/text/tokens.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::u16string decode(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  if ((data[0] & 1) == 0)
    return orlavin::text::fromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  std::u16string out((size - 1) / 2, u'\0');
  std::memcpy(out.data(), data + 1, out.size() * 2);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orlavin::text;
  const std::u16string raw = decode(data, size);
  auto classified = classifySentences(raw, sentencesFromRaw(raw));
  int rawSum = 0;
  int displaySum = 0;
  int paragraph = 0;
  for (const ParagraphedSentence& s : classified) {
    check(s.rawStart == rawSum && s.displayStart == displaySum && s.paragraphIdx >= paragraph);
    check(s.displayToRaw.size() == s.displayText.size());
    for (std::size_t i = 0; i < s.displayToRaw.size(); ++i) {
      check(s.displayToRaw[i] >= 0 && s.displayToRaw[i] < static_cast<int>(s.rawText.size()));
      check(i == 0 || s.displayToRaw[i] >= s.displayToRaw[i - 1]);
    }
    check(raw.compare(static_cast<std::size_t>(s.rawStart), s.rawText.size(), s.rawText) == 0);
    for (int local = -1; local <= static_cast<int>(s.displayText.size()); ++local) {
      int r = sentenceDisplayToBookRaw(s, local);
      check(r >= s.rawStart && r <= rawEnd(s));
    }
    rawSum += static_cast<int>(s.rawText.size());
    displaySum += static_cast<int>(s.displayText.size());
    paragraph = s.paragraphIdx;
  }
  check(rawSum == static_cast<int>(raw.size()));
  buildClassifiedParagraphs(classified);
  std::u16string joined;
  for (const std::u16string& token : tokenize(raw)) {
    check(!token.empty());
    joined += token;
  }
  (void)joined;
  isParagraphSeparator(raw);
  return 0;
}
