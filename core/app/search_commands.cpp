/*
 * Registers search.query and search.status over the shared book search service. A query runs the
 * service's search, records its query length and hit count, and then labels each match with page
 * numbers. The page numbers come from the stored page boundaries of the attached text when those
 * have been read, and otherwise from the pages the match carries. The boundaries are cached in one
 * PageLabels shared by all queries and re-read only when the attach count or the content hash
 * changes. search.status reports the published book, or none, and whether the index is ready.
 */
#include "core/app/search_commands.h"

#include <algorithm>

#include "core/analytics/analytics_events.h"
#include "core/app/core.h"
#include "core/base/json_text.h"
#include "core/layout/page.h"
#include "core/log/log_facility.h"
#include "core/search/book_search_service.h"
#include "core/text/text_chars.h"

namespace orlavin {

namespace {

// The page index of the attached text's current layout. Results keep the page numbers of
// the layout their index was built with; after a re-layout those are stale, so the labels
// and jumps use the layout the reader shows now. It changes only when the pagination run
// attaches the service again, so it is read once per attach.
struct PageLabels {
  // Starts at -1 so that the first query made while a text is attached reads the boundaries.
  long long attach = -1;
  std::string contentHash;
  // Stays empty until a boundary read succeeds. A failed read leaves the previous index and key in
  // place.
  std::optional<layout::PageIndex> index;
};

// With a non-empty index, looks up the first page and the page of each sentence in the run. For
// example, a run starting at sentence 3 with 2 hits, on a layout of one sentence per page, gives
// pages 4 and 5. Pages are sorted and deduplicated because several hits may share a page. Without
// an index, the match's own pages are copied.
bridge::SearchResult toWire(const search::AggregatedMatch& m, const std::optional<layout::PageIndex>& pages) {
  bridge::SearchResult r;
  r.firstSentenceIdx = m.firstSentenceIdx;
  r.rawStart = m.rawStart;
  r.rawEnd = m.rawEnd;
  r.hitCount = m.hitCount;
  r.context = text::toUtf8(m.context);
  if (pages && !pages->pages.empty()) {
    r.firstPage = layout::pageBySentenceIdx(*pages, m.firstSentenceIdx);
    for (int i = 0; i < m.hitCount; ++i) r.pages.push_back(layout::pageBySentenceIdx(*pages, m.runStartIdx + i));
    std::sort(r.pages.begin(), r.pages.end());
    r.pages.erase(std::unique(r.pages.begin(), r.pages.end()), r.pages.end());
  } else {
    r.firstPage = m.firstPage;
    r.pages.assign(m.pages.begin(), m.pages.end());
  }
  return r;
}

}  // namespace

void registerSearchCommands(CommandContext& ctx) {
  std::shared_ptr<search::BookSearchService> service = ctx.search.shared_from_this();

  auto labels = std::make_shared<PageLabels>();
  std::shared_ptr<SentenceStore> sentenceStore = ctx.stores.sentenceStore;
  ctx.dispatcher.on<bridge::cmd::SearchQuery>(
      [service, labels, sentenceStore, &usage = ctx.analytics](bridge::cmd::SearchQuery::Args a)
          -> asio::awaitable<Result<std::vector<bridge::SearchResult>>> {
        // The recorder holds usage by reference and is handed to runSearch. The query-text
        // argument is ignored, and only the length and hit count are tracked.
        search::UsageRecorder record = [&usage](std::string_view, int queryLength, int hits) {
          usage.track(analytics::events::kSearchRun, {{"queryLength", queryLength}, {"hits", hits}});
        };
        auto op = search::runSearch(*service, a.bookId, text::fromUtf8(a.query), std::move(record));
        auto matches = co_await std::move(op);
        if (!matches) {
          log::warn("[searchCommands] search failed " + dumpJson(nlohmann::json{{"error", matches.error().message}}));
          co_return matches.takeError();
        }
        const auto& hash = service->attachedContentHash();
        // Re-reads only when the service was attached again, or attached to another text, since
        // the last successful read. A failed read is logged and the query still answers.
        if (hash && (labels->attach != service->attachCount() || labels->contentHash != *hash)) {
          auto read = sentenceStore->getPageBoundaries(*hash);
          auto boundaries = co_await std::move(read);
          if (boundaries) {
            labels->attach = service->attachCount();
            labels->contentHash = *hash;
            labels->index = layout::PageIndex{std::move(boundaries).value()};
          } else {
            log::warn("[searchCommands] page index read failed " +
                      dumpJson(nlohmann::json{{"error", boundaries.error().message}}));
          }
        }
        // The cached index is used only when it was read for the text attached now. Otherwise the
        // pages come from the layout the index was built with.
        const bool sameText = hash && labels->contentHash == *hash;
        std::vector<bridge::SearchResult> out;
        out.reserve(matches->size());
        for (const auto& m : *matches) out.push_back(toWire(m, sameText ? labels->index : std::nullopt));
        co_return out;
      });
  ctx.dispatcher.onSync<bridge::cmd::SearchStatus>(
      [service](bridge::cmd::SearchStatus::Args) -> Result<bridge::SearchStatus> {
        bridge::SearchStatus status;
        // An empty published book id is reported as no book, which appears as null in the reply
        // after detach.
        if (!service->publishedBook().empty()) status.bookId = service->publishedBook();
        status.ready = service->published();
        return status;
      });
}

}  // namespace orlavin
