#pragma once
// The page-fit oracle the layout engine asks after every added sentence: does the candidate
// page still fit the page box? One probe serves one layout run and is never reused.
//
// Implementations: the measuring probe (core/measure, shaped text with real font files) and
// the page-render probe (the reader's own renderer in the web view, reached over the bridge).

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/base/result.h"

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

  // Replaces the candidate page by the seed sentences (none by default).
  virtual void reset(std::vector<ProbeSentence> seed = {}) = 0;

  // Empties the candidate page.
  virtual void clear() = 0;
};

}  // namespace orlavin::layout
