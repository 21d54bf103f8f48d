#include "core/app/vocabulary_commands.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/study/vocabulary_ops.h"
#include "core/text/text_chars.h"

namespace orlavin {

namespace {

constexpr std::array<std::string_view, 5> kTimeRanges = {"all", "week", "month", "quarter", "year"};

// Pages and page sizes the screens may ask for; the cloud bounds them as well.
constexpr int kMaxPageSize = 200;

Result<bridge::VocabSummaryPage> summaryRecord(const api::VocabSummaryPage& page) {
  try {
    return nlohmann::json(page).get<bridge::VocabSummaryPage>();
  } catch (const std::exception& e) {
    return Error::of(std::string("vocabulary summary of another shape: ") + e.what());
  }
}

}  // namespace

void registerVocabularyCommands(CommandContext& ctx) {
  using namespace bridge;
  auto repository = ctx.sync.vocabulary();

  ctx.dispatcher.on<cmd::VocabularySummary>(
      [repository](cmd::VocabularySummary::Args a) -> asio::awaitable<Result<VocabSummaryPage>> {
        const std::string time = a.time.empty() ? "all" : a.time;
        if (std::find(kTimeRanges.begin(), kTimeRanges.end(), time) == kTimeRanges.end()) {
          co_return Error::of(ErrorCode::InvalidArgument, "time must be one of all, week, month, quarter, year");
        }
        api::VocabSummaryQuery query;
        query.page = static_cast<int>(std::clamp<std::int64_t>(a.page, 1, 1'000'000));
        query.pageSize = static_cast<int>(std::clamp<std::int64_t>(a.pageSize, 1, kMaxPageSize));
        query.time = time;
        query.q = text::toUtf8(text::trim(text::fromUtf8(a.q)));
        query.lang = a.lang;
        auto loading = study::loadVocabBooks(*repository, std::move(query));
        Result<api::VocabSummaryPage> page = co_await std::move(loading);
        if (!page.ok()) co_return page.takeError();
        co_return summaryRecord(*page);
      });

  ctx.dispatcher.on<cmd::VocabularyBookPage>(
      [repository](cmd::VocabularyBookPage::Args a) -> asio::awaitable<Result<VocabBookPage>> {
        const int page = static_cast<int>(std::clamp<std::int64_t>(a.page, 1, 1'000'000));
        const int pageSize = static_cast<int>(std::clamp<std::int64_t>(a.pageSize, 1, kMaxPageSize));
        auto loading = study::loadVocabBook(*repository, a.bookId, page, pageSize);
        Result<study::VocabBookSlice> slice = co_await std::move(loading);
        if (!slice.ok()) co_return slice.takeError();
        VocabBookPage out;
        out.bookTitle = slice->bookTitle;
        out.total = slice->total;
        for (const auto& group : study::groupByPOS(slice->entries)) {
          VocabSection section;
          section.category = group.category;
          for (const auto& entry : group.entries) section.entries.push_back(study::toBridgeEntry(entry));
          out.sections.push_back(std::move(section));
        }
        co_return out;
      });

  ctx.dispatcher.on<cmd::VocabularyDelete>(
      [repository](cmd::VocabularyDelete::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
        auto deleting = study::deleteVocabEntry(*repository, a.id);
        Result<void> deleted = co_await std::move(deleting);
        if (!deleted.ok()) co_return deleted.takeError();
        co_return nullptr;
      });
}

}  // namespace orlavin
