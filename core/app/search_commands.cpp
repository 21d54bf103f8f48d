#include "core/app/search_commands.h"

#include <algorithm>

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
  long long attach = -1;
  std::string contentHash;
  std::optional<layout::PageIndex> index;
};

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
  EventSink& events = ctx.events;
  auto index = search::WorkerSearchIndex::create(ctx.loop.get_executor(), ctx.stores.searchIndexStore);
  auto service = std::make_shared<search::BookSearchService>(
      index, [&events](const std::string& bookId, bool ready) {
        std::optional<std::string> open;
        if (!bookId.empty()) open = bookId;
        emitEvent<bridge::evt::SearchIndexReady>(events, {std::move(open), ready});
      });
  ctx.registry.setStorageProviders(StorageProviders{ctx.stores.sentenceStore, service, ctx.stores.dictCache});

  auto labels = std::make_shared<PageLabels>();
  std::shared_ptr<SentenceStore> sentenceStore = ctx.stores.sentenceStore;
  ctx.dispatcher.on<bridge::cmd::SearchQuery>(
      [service, labels, sentenceStore](bridge::cmd::SearchQuery::Args a)
          -> asio::awaitable<Result<std::vector<bridge::SearchResult>>> {
        // No analytics client records usage events yet, so the search-run event has no recorder.
        auto op = search::runSearch(*service, a.bookId, text::fromUtf8(a.query));
        auto matches = co_await std::move(op);
        if (!matches) {
          log::warn("[searchCommands] search failed " + dumpJson(nlohmann::json{{"error", matches.error().message}}));
          co_return matches.takeError();
        }
        const auto& hash = service->attachedContentHash();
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
        const bool sameText = hash && labels->contentHash == *hash;
        std::vector<bridge::SearchResult> out;
        out.reserve(matches->size());
        for (const auto& m : *matches) out.push_back(toWire(m, sameText ? labels->index : std::nullopt));
        co_return out;
      });
  ctx.dispatcher.onSync<bridge::cmd::SearchStatus>(
      [service](bridge::cmd::SearchStatus::Args) -> Result<bridge::SearchStatus> {
        bridge::SearchStatus status;
        if (!service->publishedBook().empty()) status.bookId = service->publishedBook();
        status.ready = service->published();
        return status;
      });
}

std::function<layout::SearchHooks()> searchHooksSource(CommandContext& ctx) {
  ServiceRegistry& registry = ctx.registry;
  asio::any_io_executor executor = ctx.loop.get_executor();
  return [&registry, executor] { return search::searchHooksFor(registry, executor); };
}

}  // namespace orlavin
