#pragma once
// Sentences of a book: cutting the raw content at UAX #29 sentence boundaries, the display
// side of each sentence, paragraph numbers and book-wide offsets.
//
// Two coordinate systems: raw offsets index the raw content exactly as stored; display
// offsets index the concatenation of all display texts. Both count UTF-16 code units.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orlavin::text {

struct SanitizedSentence {
  std::u16string rawText;      // exactly as in the raw content, trailing white space included
  std::u16string displayText;  // cleaned text shown to the reader; may be empty
  std::vector<std::int32_t> displayToRaw;  // per display unit: offset inside rawText
};

struct ParagraphedSentence : SanitizedSentence {
  int paragraphIdx = 0;  // book-wide, never decreasing along the list
  int rawStart = 0;      // sum of the lengths of all earlier rawText values
  int displayStart = 0;  // sum of the lengths of all earlier displayText values
};

// A sentence at which a chapter begins is marked for the page layout (a new page starts).
struct ChapterMarkedSentence : ParagraphedSentence {
  bool isChapterHeading = false;
};

// Cuts text at UAX #29 sentence boundaries (root locale, no abbreviation list). The pieces
// concatenate back to the text; every line end ("\r\n" counting once) ends a piece.
std::vector<std::u16string> segmentSentences(std::u16string_view text);

// Start offsets of the pieces segmentSentences would return, without copying them.
std::vector<int> sentenceStarts(std::u16string_view text);

// Segmentation, display cleaning of each sentence, then the paragraph-break collapse.
// A stop request ends the work early with a partial list.
std::vector<SanitizedSentence> sentencesFromRaw(std::u16string_view rawContent, std::stop_token stop = {});

// Removes paragraph breaks (two or more line ends, "\n" or "\r\n", across sentence ends)
// from the display texts and maps; single line breaks stay. Runs in place, one pass.
template <class Sentence>
void collapseParagraphBreaks(std::vector<Sentence>& sentences);

// The same first stage filling records of a richer type, so that later stages can work in
// place on one list (the enrichment worker builds ChapterMarkedSentence records directly).
template <class Sentence>
std::vector<Sentence> sentencesFromRawAs(std::u16string_view rawContent, std::stop_token stop = {});

// Called with (done, total) before sentence `done`, at most once per percent, and only for
// books of at least 500 sentences.
using ClassifyProgress = std::function<void(int done, int total)>;

inline constexpr int kClassifyProgressMinSentences = 500;

// Offsets and paragraph numbers. A paragraph break is a run of two or more line ends in
// the raw content; a sentence starting at or after a break's end opens the next paragraph.
std::vector<ParagraphedSentence> classifySentences(std::u16string_view rawContent,
                                                   std::vector<SanitizedSentence> sentences,
                                                   const ClassifyProgress& progress = {},
                                                   std::stop_token stop = {});

// classifySentences in place, over records that extend ParagraphedSentence.
template <class Sentence>
void classifyInPlace(std::u16string_view rawContent, std::vector<Sentence>& sentences,
                     const ClassifyProgress& progress = {}, std::stop_token stop = {});

// The first two stages in batches, for a consumer that starts on the first sentences while
// later text is still being cleaned: segmentation and display cleaning with the paragraph-break
// collapse, then offsets and paragraph numbers, exactly as sentencesFromRawAs followed by
// classifyInPlace would give them. `onBatch` receives the sentences in book order, in batches of
// about `firstBatch` sentences at first and up to `batch` later, each cut where no later
// sentence can change it, with the raw units covered so far. A stop request ends the work
// early; the batches given until then are final.
template <class Sentence>
void sentenceBatches(std::u16string_view rawContent, std::size_t firstBatch, std::size_t batch,
                     const std::function<void(std::vector<Sentence>&&, int rawDone)>& onBatch, std::stop_token stop = {});

// Raw offsets just after each paragraph break of the text, ascending.
std::vector<int> paragraphBreakEnds(std::u16string_view rawContent);

// True when the text holds two or more line ends in a row ("\n" or "\r\n").
bool isParagraphSeparator(std::u16string_view text);

extern template void collapseParagraphBreaks(std::vector<SanitizedSentence>&);
extern template void collapseParagraphBreaks(std::vector<ChapterMarkedSentence>&);
extern template std::vector<SanitizedSentence> sentencesFromRawAs(std::u16string_view, std::stop_token);
extern template std::vector<ChapterMarkedSentence> sentencesFromRawAs(std::u16string_view, std::stop_token);
extern template void classifyInPlace(std::u16string_view, std::vector<ChapterMarkedSentence>&, const ClassifyProgress&,
                                     std::stop_token);
extern template void sentenceBatches(std::u16string_view, std::size_t, std::size_t,
                                     const std::function<void(std::vector<ChapterMarkedSentence>&&, int)>&, std::stop_token);

}  // namespace orlavin::text
