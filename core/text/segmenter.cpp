/*
 * Cuts UTF-16 book text into sentences with an ICU root-locale sentence iterator, keeps each piece
 * as raw text and cleans it through sanitizeSentenceWithMap into display text plus a
 * display-to-raw map. collapseParagraphBreaks then removes runs of two or more line ends that
 * cross sentence ends, on the display side only, so the raw texts still concatenate to the input.
 * classifyInPlace, or sentenceBatches batch by batch, then gives each record running raw and
 * display offsets and a paragraph index counted from paragraphBreakEnds. The collapse must come
 * first, because display offsets add up the collapsed display lengths.
 */
#include "core/text/segmenter.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "core/text/sanitizer.h"

namespace orlavin::text {

namespace {

// Each call makes a new iterator, so callers share no iterator state; a failed ICU status or a
// null result throws rather than returning an unusable iterator.
std::unique_ptr<icu::BreakIterator> sentenceIterator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) throw std::runtime_error("ICU sentence break data is missing");
  return it;
}

template <class F>
void forEachPiece(std::u16string_view text, F&& f) {
  // Empty input gives no pieces at all, not one empty piece, and creates no iterator.
  if (text.empty()) return;
  auto it = sentenceIterator();
  // Read-only alias over the caller's buffer: the text is not copied, so it must stay alive until
  // the walk ends, and boundaries come back as UTF-16 offsets into it.
  icu::UnicodeString alias(false, text.data(), static_cast<int32_t>(text.size()));
  it->setText(alias);
  int32_t start = it->first();
  // Each pair of consecutive boundaries is one piece, so boundaries 0, 3, 4 would give [0,3) and
  // [3,4). A callback that returns false ends the walk early.
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    if (!f(start, end)) return;
  }
}

// Line ends counted as units of "\n" or "\r\n".
struct LineEndRun {
  std::size_t units = 0;
  int count = 0;
};

// Walks back from the end, taking the pair when a "\r" comes before the "\n". For u"A\r\n\n" it
// takes "\n" (units 1) and then "\r\n" (units 3), giving count 2. A lone trailing "\r" stops the
// run.
LineEndRun trailingLineEnds(std::u16string_view s) {
  LineEndRun run;
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == u'\n') {
    std::size_t w = (n >= 2 && s[n - 2] == u'\r') ? 2 : 1;
    n -= w;
    run.units += w;
    ++run.count;
  }
  return run;
}

// Walks forward over "\n" and "\r\n" only. For u"\r\n\n x" it stops at the space with units 3 and
// count 2. A "\r" not followed by "\n" ends the run, so u"\r\r" counts zero.
LineEndRun leadingLineEnds(std::u16string_view s) {
  LineEndRun run;
  std::size_t i = 0;
  for (;;) {
    if (i < s.size() && s[i] == u'\n') {
      i += 1;
    } else if (i + 1 < s.size() && s[i] == u'\r' && s[i + 1] == u'\n') {
      i += 2;
    } else {
      break;
    }
    run.units = i;
    ++run.count;
  }
  return run;
}

}  // namespace

std::vector<std::u16string> segmentSentences(std::u16string_view text) {
  std::vector<std::u16string> pieces;
  forEachPiece(text, [&](int32_t start, int32_t end) {
    pieces.emplace_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    return true;
  });
  return pieces;
}

std::vector<int> sentenceStarts(std::u16string_view text) {
  std::vector<int> starts;
  forEachPiece(text, [&](int32_t start, int32_t) {
    starts.push_back(start);
    return true;
  });
  return starts;
}

// Used by sentencesFromRaw and by the ChapterMarkedSentence instantiation. Sentence must provide
// rawText, displayText and displayToRaw.
template <class Sentence>
std::vector<Sentence> sentencesFromRawAs(std::u16string_view rawContent, std::stop_token stop) {
  std::vector<Sentence> out;
  out.reserve(rawContent.size() / 48 + 16);  // about one sentence per 50–100 units in prose
  std::size_t count = 0;
  forEachPiece(rawContent, [&](int32_t start, int32_t end) {
    // The token is polled only once every 256 pieces. After a stop, the list built so far is still
    // collapsed and returned.
    if ((++count & 255) == 0 && stop.stop_requested()) return false;
    std::u16string_view raw = rawContent.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    SanitizedText clean = sanitizeSentenceWithMap(raw);
    Sentence& s = out.emplace_back();
    s.rawText.assign(raw);
    s.displayText = std::move(clean.displayText);
    s.displayToRaw = std::move(clean.displayToRaw);
    return true;
  });
  // The collapse runs over the whole list because one run of line ends can span several pieces.
  collapseParagraphBreaks(out);
  return out;
}

std::vector<SanitizedSentence> sentencesFromRaw(std::u16string_view rawContent, std::stop_token stop) {
  return sentencesFromRawAs<SanitizedSentence>(rawContent, stop);
}

// Each run starts at a sentence whose display ends in line ends. It absorbs the following
// sentences whose display is nothing but line ends, then adds the leading line ends of the next
// sentence; only a total of two or more counts. For displays "Hello.\n", "\n", "World" the total
// is 1+1=2: "Hello." is trimmed, the middle one cleared, "World" left alone. For "Hello.\n",
// "World" the total is 1, so nothing changes.
template <class Sentence>
void collapseParagraphBreaks(std::vector<Sentence>& sentences) {
  // A line end is "\n" or "\r\n": texts with Windows line ends get their paragraph breaks
  // removed from the display exactly as texts with "\n" line ends do.
  std::size_t i = 0;
  while (i < sentences.size()) {
    LineEndRun tail = trailingLineEnds(sentences[i].displayText);
    if (tail.count == 0) {
      ++i;
      continue;
    }
    int total = tail.count;
    std::size_t j = i + 1;
    while (j < sentences.size()) {
      const std::u16string& d = sentences[j].displayText;
      LineEndRun lead = leadingLineEnds(d);
      // An empty display has no leading line ends, so it also ends the absorbed run.
      if (lead.count == 0 || lead.units != d.size()) break;
      total += lead.count;
      ++j;
    }
    LineEndRun nextLead;
    if (j < sentences.size()) {
      nextLead = leadingLineEnds(sentences[j].displayText);
      total += nextLead.count;
    }
    if (total >= 2) {
      Sentence& first = sentences[i];
      first.displayText.resize(first.displayText.size() - tail.units);
      // The map is cut by the same unit count as the text, which relies on there being one map
      // entry per display unit.
      first.displayToRaw.resize(first.displayToRaw.size() - tail.units);
      for (std::size_t k = i + 1; k < j; ++k) {
        sentences[k].displayText.clear();
        sentences[k].displayToRaw.clear();
      }
      if (j < sentences.size() && nextLead.units > 0) {
        Sentence& next = sentences[j];
        next.displayText.erase(0, nextLead.units);
        next.displayToRaw.erase(next.displayToRaw.begin(), next.displayToRaw.begin() + static_cast<std::ptrdiff_t>(nextLead.units));
      }
    }
    // Moving to j is correct because the absorbed sentences are now empty, and sentences[j] may
    // start its own run from its trailing line ends.
    i = j;
  }
}

// Records the offset just past each run of two or more line ends. For u"a\n\nb\n\n\nc\r\n\r\nd\ne"
// this gives 3, 7 and 12; the single "\n" before "e" adds nothing.
std::vector<int> paragraphBreakEnds(std::u16string_view raw) {
  std::vector<int> ends;
  std::size_t i = 0;
  while (i < raw.size()) {
    LineEndRun run = leadingLineEnds(raw.substr(i));
    if (run.count == 0) {
      ++i;
      continue;
    }
    if (run.count >= 2) ends.push_back(static_cast<int>(i + run.units));
    i += run.units;
  }
  return ends;
}

template <class Sentence>
void sentenceBatches(std::u16string_view rawContent, std::size_t firstBatch, std::size_t batch,
                     const std::function<void(std::vector<Sentence>&&, int rawDone)>& onBatch, std::stop_token stop) {
  const std::vector<int> breakEnds = paragraphBreakEnds(rawContent);
  // nextBreak, paragraph, rawStart and displayStart survive from one flush to the next, so the
  // numbering runs book-wide across batches.
  auto nextBreak = breakEnds.begin();
  int rawStart = 0;
  int displayStart = 0;
  int paragraph = 0;
  std::size_t wanted = std::max<std::size_t>(firstBatch, 1);
  std::vector<Sentence> pending;
  // Extra room is needed because a flush can wait past wanted until a sentence without trailing
  // line ends arrives.
  pending.reserve(wanted + 64);

  // Hands on pending[0, cut): collapsed, numbered and offset. The paragraph-break collapse
  // never reaches across a sentence whose display text does not end in a line end, so the
  // sentences before such a cut come out as they would from the whole list.
  auto flush = [&](std::size_t cut) {
    std::vector<Sentence> out;
    if (cut == pending.size()) {
      out.swap(pending);
    } else {
      out.assign(std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.begin() + static_cast<std::ptrdiff_t>(cut)));
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    collapseParagraphBreaks(out);
    for (Sentence& s : out) {
      s.rawStart = rawStart;
      s.displayStart = displayStart;
      // Counts the breaks ending at or before this sentence's start, the same count upper_bound
      // gives in classifyInPlace. With break ends {8}, a sentence at raw 7 stays in paragraph 0
      // and one at raw 8 opens paragraph 1.
      while (nextBreak != breakEnds.end() && *nextBreak <= rawStart) {
        ++nextBreak;
        ++paragraph;
      }
      s.paragraphIdx = paragraph;
      rawStart += static_cast<int>(s.rawText.size());
      displayStart += static_cast<int>(s.displayText.size());
    }
    wanted = std::max<std::size_t>(batch, 1);
    pending.reserve(wanted + 64);
    onBatch(std::move(out), rawStart);
  };

  std::size_t count = 0;
  bool stopped = false;
  forEachPiece(rawContent, [&](int32_t start, int32_t end) {
    if ((++count & 255) == 0 && stop.stop_requested()) {
      stopped = true;
      return false;
    }
    std::u16string_view raw = rawContent.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    SanitizedText clean = sanitizeSentenceWithMap(raw);
    Sentence& s = pending.emplace_back();
    s.rawText.assign(raw);
    s.displayText = std::move(clean.displayText);
    s.displayToRaw = std::move(clean.displayToRaw);
    // Cuts only after a sentence whose display has no trailing line ends. That way no collapse run
    // in this batch needs the next sentence, and no run in a later batch reaches back.
    if (pending.size() >= wanted && trailingLineEnds(s.displayText).count == 0) flush(pending.size());
    return true;
  });
  // After a stop the pending tail is dropped, so every batch already delivered stays final.
  if (!stopped && !pending.empty()) flush(pending.size());
}

template <class Sentence>
void classifyInPlace(std::u16string_view rawContent, std::vector<Sentence>& sentences, const ClassifyProgress& progress,
                     std::stop_token stop) {
  const std::vector<int> breakEnds = paragraphBreakEnds(rawContent);
  const int total = static_cast<int>(sentences.size());
  // Progress is reported only when a callback is given and there are at least
  // kClassifyProgressMinSentences records.
  const bool report = progress && total >= kClassifyProgressMinSentences;
  int lastPercent = -1;
  int rawStart = 0;
  int displayStart = 0;
  for (int i = 0; i < total; ++i) {
    // The token is polled every 1024 sentences; a stop leaves later records with their previous
    // offset and paragraph values.
    if ((i & 1023) == 1023 && stop.stop_requested()) return;
    if (report) {
      // The 64-bit product keeps i * 100 from overflowing. Each new percent is reported once, so
      // 100 or more records give exactly 100 calls, starting at (0, total) and never reaching
      // (total, total).
      int percent = static_cast<int>(static_cast<std::int64_t>(i) * 100 / total);
      if (percent > lastPercent) {
        lastPercent = percent;
        progress(i, total);
      }
    }
    Sentence& s = sentences[static_cast<std::size_t>(i)];
    s.rawStart = rawStart;
    s.displayStart = displayStart;
    // The number of break ends at or before rawStart, so a sentence starting exactly at a break
    // end belongs to the new paragraph.
    s.paragraphIdx = static_cast<int>(std::upper_bound(breakEnds.begin(), breakEnds.end(), rawStart) - breakEnds.begin());
    rawStart += static_cast<int>(s.rawText.size());
    displayStart += static_cast<int>(s.displayText.size());
  }
}

std::vector<ParagraphedSentence> classifySentences(std::u16string_view rawContent,
                                                   std::vector<SanitizedSentence> sentences,
                                                   const ClassifyProgress& progress, std::stop_token stop) {
  std::vector<ParagraphedSentence> out(sentences.size());
  // Moves each record into the base part of the output; the derived fields keep their zero
  // defaults until classifyInPlace fills them.
  for (std::size_t i = 0; i < sentences.size(); ++i) static_cast<SanitizedSentence&>(out[i]) = std::move(sentences[i]);
  classifyInPlace(rawContent, out, progress, stop);
  return out;
}

// Checks at each "\n" or "\r" whether two or more line ends begin there. u" \r\n\r\n " is true,
// u"\n \n" is false (the space breaks the run), and u"\r\r" is false (a lone "\r" is not a line
// end).
bool isParagraphSeparator(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\n' && text[i] != u'\r') continue;
    if (leadingLineEnds(text.substr(i)).count >= 2) return true;
  }
  return false;
}

// The header declares these instantiations extern, so other files link against the ones defined
// here.
template void collapseParagraphBreaks(std::vector<SanitizedSentence>&);
template void collapseParagraphBreaks(std::vector<ChapterMarkedSentence>&);
template std::vector<SanitizedSentence> sentencesFromRawAs(std::u16string_view, std::stop_token);
template std::vector<ChapterMarkedSentence> sentencesFromRawAs(std::u16string_view, std::stop_token);
template void classifyInPlace(std::u16string_view, std::vector<ChapterMarkedSentence>&, const ClassifyProgress&,
                              std::stop_token);
template void sentenceBatches(std::u16string_view, std::size_t, std::size_t,
                              const std::function<void(std::vector<ChapterMarkedSentence>&&, int)>&, std::stop_token);

}  // namespace orlavin::text
