#include "core/layout/streaming_probe.h"

namespace orlavin::layout {

asio::awaitable<Result<int>> StreamingProbe::appendWhileFits(std::vector<ProbeSentence> candidates) {
  int fitted = 0;
  for (auto& candidate : candidates) {
    auto op = appendAndCheck(std::move(candidate));
    Result<bool> overflow = co_await std::move(op);
    if (!overflow) co_return overflow.takeError();
    if (overflow.value()) break;
    ++fitted;
  }
  co_return fitted;
}

std::vector<ParagraphStep> classifiedParagraphSteps(std::span<const ProbeSentence> base,
                                                    std::span<const ProbeSentence> added) {
  std::vector<const ProbeSentence*> all;
  all.reserve(base.size() + added.size());
  for (const auto& s : base) all.push_back(&s);
  for (const auto& s : added) all.push_back(&s);

  // The paragraphs before the last group never change again; the last group is classified
  // anew with each sentence it gains, exactly as the whole-page rule would (the rule looks
  // only at a group's own text and whether the paragraph drawn before it is a heading).
  int fixedCount = 0;
  bool lastFixedIsHeading = false;
  std::size_t groupStart = 0;
  int groupOffset = 0;
  int running = 0;
  // The last group's paragraph, when the group is not blank (no std::optional: GCC 12 warns
  // falsely about its string).
  bool groupDrawn = false;
  text::ClassifiedParagraph group;
  std::vector<text::SentenceForParagraphs> view;
  std::vector<ParagraphStep> steps;
  steps.reserve(added.size());

  for (std::size_t k = 0; k < all.size(); ++k) {
    if (k == 0 || all[k]->paragraphIdx != all[k - 1]->paragraphIdx) {
      if (groupDrawn) {
        ++fixedCount;
        lastFixedIsHeading = group.type == text::ParagraphType::Heading;
      }
      groupStart = k;
      groupOffset = running;
    }
    running += static_cast<int>(all[k]->displayText.size());
    view.clear();
    for (std::size_t j = groupStart; j <= k; ++j) view.push_back({all[j]->paragraphIdx, all[j]->displayText});
    auto classified = text::buildClassifiedParagraphsFromSentences(view);
    groupDrawn = !classified.empty();
    if (groupDrawn) {
      group = std::move(classified.front());
      group.pageDisplayStart += groupOffset;
      group.prevIsHeading = fixedCount > 0 && lastFixedIsHeading;
    }
    if (k < base.size()) continue;
    ParagraphStep step;
    step.keep = fixedCount;
    if (groupDrawn) step.add.push_back(group);
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace orlavin::layout
