#pragma once
// The page-fit oracle the layout engine asks after every added sentence: does the candidate
// page still fit the page box? One probe serves one layout run and is never reused.
//
// Implementations: the measuring probe (core/measure, shaped text with real font files) and
// the page-render probe (the reader's own renderer in the web view, reached over the bridge).

#include <span>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/base/result.h"
#include "core/text/paragraphs.h"

namespace orlavin::layout {

// A sentence as a probe sees it: only its paragraph and its display text matter. Sentences
// of one paragraph share `paragraphIdx`; a probe groups consecutive ones into one paragraph.
struct ProbeSentence {
  int paragraphIdx = 0;
  std::u16string displayText;
};

class StreamingProbe {
 public:
  virtual ~StreamingProbe() = default;

  // Adds the sentence to the candidate page. Answers true when the candidate page no longer
  // fits the page box (overflow), false when it fits; a candidate whose height equals the
  // available height fits. A failure (a dead measuring worker, a font that cannot be read)
  // fails the layout run. Completes on the caller's executor. The engine has at most one
  // call outstanding at a time.
  //
  // Callers: `auto op = probe.appendAndCheck(std::move(s)); co_await std::move(op);` — never
  // a temporary inside the co_await expression (GCC 12 destroys it twice).
  virtual asio::awaitable<Result<bool>> appendAndCheck(ProbeSentence sentence) = 0;

  // Adds the candidates one after another while the candidate page fits and answers how many
  // were added and fit: the position of the first that overflows (it is added too), or all of
  // them. The answer is the one appendAndCheck per candidate would give. This default does
  // exactly that; a probe whose measurements cost a round trip answers a batch at once.
  virtual asio::awaitable<Result<int>> appendWhileFits(std::vector<ProbeSentence> candidates);

  // How many candidates one appendWhileFits call should carry at most. 1 (the default):
  // the engine measures sentence by sentence with appendAndCheck.
  virtual int preferredBatch() const { return 1; }

  // Replaces the candidate page by the seed sentences (none by default).
  virtual void reset(std::vector<ProbeSentence> seed = {}) = 0;

  // Empties the candidate page.
  virtual void clear() = 0;
};

// One step of a growing candidate page, as the page draws it: keep the first `keep`
// paragraphs of the previous step's list, then append `add`.
struct ParagraphStep {
  int keep = 0;
  std::vector<text::ClassifiedParagraph> add;
};

// The classified paragraphs (text::buildClassifiedParagraphsFromSentences) of `base + added[0..k]`
// for each k, as changes: step k turns the list of `base + added[0..k)` into that of
// `base + added[0..k]`. Only the last paragraph is ever redrawn or added, so a batch of a page's
// sentences travels as the text of the page plus its last paragraph's growth.
std::vector<ParagraphStep> classifiedParagraphSteps(std::span<const ProbeSentence> base,
                                                    std::span<const ProbeSentence> added);

}  // namespace orlavin::layout
