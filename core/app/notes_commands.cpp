/*
 * Registers notes.all for the home screen's notes tab. The handler checks the time range, clamps
 * the paging values, trims the search text and defaults the language to "all". It then loads one
 * page through the sync layer's notes repository and copies that page's notes (with their books)
 * and language counts into a bridge NotesPage. A bad range fails as invalid-argument before any
 * load, and a failed load returns its own error.
 */
#include "core/app/notes_commands.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/study/note_ops.h"
#include "core/text/text_chars.h"

namespace orlavin {

namespace {

constexpr std::array<std::string_view, 5> kTimeRanges = {"all", "week", "month", "quarter", "year"};

// Page sizes the tab may ask for; the cloud bounds them as well.
constexpr int kMaxPageSize = 200;

}  // namespace

void registerNotesCommands(CommandContext& ctx) {
  using namespace bridge;
  auto repository = ctx.sync.notes();

  ctx.dispatcher.on<cmd::NotesAll>([repository](cmd::NotesAll::Args a) -> asio::awaitable<Result<NotesPage>> {
    const std::string time = a.time.empty() ? "all" : a.time;
    if (std::find(kTimeRanges.begin(), kTimeRanges.end(), time) == kTimeRanges.end()) {
      co_return Error::of(ErrorCode::InvalidArgument, "time must be one of all, week, month, quarter, year");
    }
    api::NotesQuery query;
    // Out-of-range values are pulled in rather than refused: page 0 becomes 1, and a page size of
    // 500 becomes 200.
    query.page = static_cast<int>(std::clamp<std::int64_t>(a.page, 1, 1'000'000));
    query.pageSize = static_cast<int>(std::clamp<std::int64_t>(a.pageSize, 1, kMaxPageSize));
    query.time = time;
    // Surrounding whitespace is dropped, so a query of " " becomes empty.
    query.q = text::toUtf8(text::trim(text::fromUtf8(a.q)));
    query.lang = a.lang.empty() ? "all" : a.lang;
    auto loading = study::loadAllNotes(*repository, std::move(query));
    Result<api::NotesPage> page = co_await std::move(loading);
    if (!page.ok()) co_return page.takeError();
    NotesPage out;
    out.total = page->total;
    out.totalAll = page->totalAll;
    for (const auto& note : page->notes) out.notes.push_back(study::toBridgeNoteWithBook(note));
    for (const auto& count : page->languageCounts) out.languageCounts.push_back({count.language, count.count});
    co_return out;
  });
}

}  // namespace orlavin
