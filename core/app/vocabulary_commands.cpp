/*
 * Registers the vocabulary screens' bridge commands. Summary, book page and delete go straight to
 * the vocabulary repository, which is taken from the sync services once at registration. Paging is
 * clamped and the time range checked before each query, and the book page regroups its entries by
 * part of speech into sections. The Anki export runs through a shared VocabularyCommands holding a
 * copy of the context and one DeckExporter. It gathers the deck first, then asks the save dialog
 * for a destination named after the deck, then writes, so an empty deck or a cancelled dialog
 * leaves no file.
 */
#include "core/app/vocabulary_commands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string_view>

#include "core/anki/deck_export.h"
#include "core/anki/vocabulary_notes.h"
#include "core/log/log_facility.h"
#include "core/study/vocabulary_ops.h"
#include "core/text/text_chars.h"

namespace orlavin {

namespace {

// The only accepted values of a summary's time range; an empty request is treated as "all" before
// this list is checked.
constexpr std::array<std::string_view, 5> kTimeRanges = {"all", "week", "month", "quarter", "year"};

// Pages and page sizes the screens may ask for; the cloud bounds them as well.
constexpr int kMaxPageSize = 200;

// The book languages whose names the catalogue holds ("home.langDe"…); others show their code.
constexpr std::array<std::string_view, 11> kNamedLanguages = {"de", "en", "fr", "es", "it", "ja", "ko", "pt", "nl", "ru", "zh"};

// Absent text gives an empty string. Trimming runs on the decoded text, so a value of only spaces
// such as " " also ends up empty, and the export then treats it as missing.
std::string trimmed(const std::optional<std::string>& text) {
  return text ? text::toUtf8(text::trim(text::fromUtf8(*text))) : std::string();
}

// The language's name as the screens show it, in the interface's language.
std::string languageName(const CommandContext& ctx, const std::string& code) {
  // Codes outside the named list are shown upper-cased: "sv" becomes "SV", and an empty code stays
  // empty.
  if (std::find(kNamedLanguages.begin(), kNamedLanguages.end(), code) == kNamedLanguages.end()) {
    std::string upper = code;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
  }
  // "home.lang" is nine characters long, so index 9 is the code's first letter. "de" therefore
  // becomes "home.langDe", and every listed code has at least one letter.
  std::string key = "home.lang" + code;
  key[9] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[9])));
  return ctx.translate(key);
}

// The words of the deck and its name: a book's, named after it, or a language's.
asio::awaitable<Result<anki::VocabularyDeck>> deckToExport(const CommandContext& ctx, std::string bookId, std::string language) {
  auto repository = ctx.sync.vocabulary();
  anki::VocabularyDeck deck;
  if (bookId.empty()) {
    auto loading = study::fetchLanguageVocabulary(*repository, language);
    Result<std::vector<api::VocabularyEntry>> entries = co_await std::move(loading);
    if (!entries.ok()) co_return entries.takeError();
    deck.entries = std::move(entries).value();
    deck.deck.id = anki::stableId("orlavin deck: language " + language);
    deck.deck.name = anki::languageDeckName(languageName(ctx, language));
    co_return deck;
  }
  auto loading = study::fetchVocabulary(*repository, bookId);
  Result<std::vector<api::VocabularyEntry>> entries = co_await std::move(loading);
  if (!entries.ok()) co_return entries.takeError();
  deck.entries = std::move(entries).value();
  std::string title;
  // The detail serves only the deck's name, so a failure here does not stop the export.
  auto reading = ctx.sync.books()->loadDetail(bookId, api::Touch::No, {});
  Result<api::BookDetail> detail = co_await std::move(reading);
  if (detail.ok()) {
    title = detail->book.title;
    // An explicitly asked language wins over the book's own.
    if (language.empty()) language = detail->book.language;
  } else {
    // The deck is still made, named after the words' language.
    log::warn("[vocabulary] the book of the deck cannot be read: " + detail.error().message);
  }
  // The last fallback is the first entry's language. If even that is empty, the language part of
  // the name is empty too.
  if (language.empty() && !deck.entries.empty()) language = deck.entries.front().language;
  deck.deck.id = anki::stableId("orlavin deck: book " + bookId);
  deck.deck.name = anki::bookDeckName(title, languageName(ctx, language));
  co_return deck;
}

// Converts through JSON, so a field that does not fit the bridge record becomes an error result
// instead of an exception escaping the coroutine.
Result<bridge::VocabSummaryPage> summaryRecord(const api::VocabSummaryPage& page) {
  try {
    return nlohmann::json(page).get<bridge::VocabSummaryPage>();
  } catch (const std::exception& e) {
    return Error::of(std::string("vocabulary summary of another shape: ") + e.what());
  }
}

}  // namespace

namespace {

// The group's state, shared by its handlers.
struct VocabularyCommands {
  // The state keeps its own copy of the context, so the export handler does not depend on the
  // object the caller passed in.
  explicit VocabularyCommands(CommandContext context) : ctx(std::move(context)) {}
  CommandContext ctx;
  anki::DeckExporter exporter;
};

}  // namespace

void registerVocabularyCommands(CommandContext& ctx) {
  using namespace bridge;
  // One repository handle is fetched at registration and shared by the summary, book-page and
  // delete handlers.
  auto repository = ctx.sync.vocabulary();
  auto self = std::make_shared<VocabularyCommands>(ctx);

  ctx.dispatcher.on<cmd::VocabularySummary>(
      [repository](cmd::VocabularySummary::Args a) -> asio::awaitable<Result<VocabSummaryPage>> {
        // For example, "decade" is rejected with invalid-argument, while "" is read as "all".
        const std::string time = a.time.empty() ? "all" : a.time;
        if (std::find(kTimeRanges.begin(), kTimeRanges.end(), time) == kTimeRanges.end()) {
          co_return Error::of(ErrorCode::InvalidArgument, "time must be one of all, week, month, quarter, year");
        }
        api::VocabSummaryQuery query;
        // Clamping is done on 64-bit values before the cast, so a huge or negative page cannot
        // wrap around: 0 becomes 1 and 5,000,000 becomes 1,000,000.
        query.page = static_cast<int>(std::clamp<std::int64_t>(a.page, 1, 1'000'000));
        query.pageSize = static_cast<int>(std::clamp<std::int64_t>(a.pageSize, 1, kMaxPageSize));
        query.time = time;
        // A query of only spaces becomes empty, which the summary test relies on to list every
        // book.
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
        // Sections follow the order groupByPOS returns, and each section's entries keep their
        // order within the slice.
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

  ctx.dispatcher.on<cmd::VocabularyExportAnki>([self](cmd::VocabularyExportAnki::Args a) -> asio::awaitable<Result<bool>> {
    auto& ctx = self->ctx;
    const std::string bookId = trimmed(a.bookId);
    const std::string language = trimmed(a.language);
    // At least one of the two must survive trimming: {"bookId": " "} ends here with
    // invalid-argument.
    if (bookId.empty() && language.empty()) {
      co_return Error::of(ErrorCode::InvalidArgument, "a book or a language is needed for the deck");
    }
    auto chooser = ctx.saveChooser;
    // Checked before anything is loaded, so a missing dialog fails without touching the
    // repository.
    if (!chooser) co_return Error::of(ErrorCode::Unavailable, "No save dialog is available here");
    // The words as they are when the user asked, whatever changes while the dialog is open.
    auto gathering = deckToExport(ctx, bookId, language);
    Result<anki::VocabularyDeck> deck = co_await std::move(gathering);
    if (!deck.ok()) co_return deck.takeError();
    // An empty deck stops here, before the dialog opens, so the user is never asked where to save
    // nothing.
    if (deck->entries.empty()) co_return Error::of(ErrorCode::NotFound, "there is no word to export");
    auto choosing = library::chooseDestination(*chooser, ctx.loop.get_executor(), ctx.translate("vocab.exportAnki"),
                                               anki::packageFileName(deck->deck.name));
    std::optional<std::filesystem::path> destination = co_await std::move(choosing);
    // A cancelled dialog is a success answering false, and nothing is written.
    if (!destination) co_return false;
    // The count is taken now because the deck is moved into the exporter on the next line.
    const std::size_t count = deck->entries.size();
    auto writing = self->exporter.write(std::move(deck).value(), *destination);
    Result<anki::DeckSummary> written = co_await std::move(writing);
    // A write failure is logged and reported as unavailable, carrying the exporter's message.
    if (!written.ok()) {
      log::warn("[vocabulary] Anki export failed: " + written.error().message);
      co_return Error::of(ErrorCode::Unavailable, "The deck could not be written: " + written.error().message);
    }
    log::info("[vocabulary] Anki deck written " +
              nlohmann::json{{"entries", count}, {"notes", written->notes}, {"spoken", written->spoken}}.dump());
    co_return true;
  });
}

}  // namespace orlavin
