/*
 * Registers notes.shareCard and notes.saveShareCard. Both first gather the note and its book
 * through cardSource: the note comes from this device, or else from its book's note list. Then
 * come the book's title, its author, and whether the cloud holds its cover. shareCard answers the
 * card texts for the dialog. saveShareCard renders a PNG with the title and author the user typed,
 * optionally drawing the cloud cover, then asks the save chooser for a destination and writes the
 * file atomically. One ShareCommands, holding a copy of the context and a single renderer, is
 * shared by both handlers.
 */
#include "core/app/share_commands.h"

#include <memory>
#include <optional>
#include <string>

#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/analytics/analytics_events.h"
#include "core/base/atomic_file.h"
#include "core/library/cloud_cover.h"
#include "core/log/log_facility.h"
#include "core/share/card_renderer.h"
#include "core/share/share_card.h"
#include "core/study/note_ops.h"

namespace orlavin {

namespace {

// The note and its book, as the card shows them.
struct CardSource {
  api::Note note;
  // Stays empty when the book's detail cannot be loaded, and the card is still built.
  std::string bookTitle;
  std::string author;
  bool cloudCover = false;  // the cloud stores a cover of the book
};

// A cover the cloud stores is addressed "/api/v1/books/«id»/cover"; others are pictures on the
// web that the card does not fetch.
bool isCloudCover(const std::optional<std::string>& coverUrl, const std::string& bookId) {
  // Compares the cover URL with the exact path built from the book id. For book "b7", only
  // "/api/v1/books/b7/cover" counts, so a missing URL or any other address gives false.
  return coverUrl && *coverUrl == "/api/v1/books/" + bookId + "/cover";
}

// A failed local lookup fails the call. A failed book listing is ignored, and the call ends in
// NotFound if the note is still missing. A failed book detail only leaves the book fields empty.
asio::awaitable<Result<CardSource>> cardSource(CommandContext& ctx, std::string noteId, std::optional<std::string> bookId) {
  auto notes = ctx.sync.notes();
  auto finding = notes->findLocal(noteId);
  Result<std::optional<api::Note>> found = co_await std::move(finding);
  if (!found.ok()) co_return found.takeError();
  std::optional<api::Note> note = std::move(found).value();
  // A note of the home tab's list may not be on this device yet: its book's list brings it.
  if (!note && bookId && !bookId->empty()) {
    auto listing = study::fetchNotes(*notes, *bookId);
    Result<std::vector<api::Note>> listed = co_await std::move(listing);
    if (listed.ok()) {
      for (auto& n : *listed) {
        if (n.id == noteId) note = std::move(n);
      }
    }
  }
  if (!note) co_return Error::of(ErrorCode::NotFound, "no note of that id is held on this device");

  CardSource source;
  source.note = std::move(*note);
  // The book is looked up by the note's own book id, not by the id the caller passed.
  auto loading = ctx.sync.books()->loadDetail(source.note.bookId, api::Touch::No, {});
  Result<api::BookDetail> detail = co_await std::move(loading);
  if (detail.ok()) {
    source.bookTitle = detail->book.title;
    source.author = detail->book.author.value_or("");
    source.cloudCover = isCloudCover(detail->book.coverUrl, detail->book.id);
  } else {
    // The card still shows the passage and the reflection; the dialog lets the user type the title.
    log::warn("[share] the book of the note cannot be read: " + detail.error().message);
  }
  co_return source;
}

// The group's state, shared by its handlers.
struct ShareCommands {
  // Takes the context by value so the handlers keep their own copy after registration. The
  // renderer is created once and reused for every save.
  explicit ShareCommands(CommandContext context) : ctx(std::move(context)) {}
  CommandContext ctx;
  share::CardRenderer renderer;
};

}  // namespace

void registerShareCommands(CommandContext& context) {
  using namespace bridge;
  // Both handlers capture this shared pointer, so the state lives as long as either handler is
  // held.
  auto self = std::make_shared<ShareCommands>(context);

  context.dispatcher.on<cmd::NotesShareCard>([self](cmd::NotesShareCard::Args a) -> asio::awaitable<Result<ShareCard>> {
    auto finding = cardSource(self->ctx, a.noteId, std::move(a.bookId));
    Result<CardSource> source = co_await std::move(finding);
    if (!source.ok()) co_return source.takeError();
    // The dialog's texts use the stored book title and author. The save handler below uses the
    // ones the user typed instead.
    const share::ShareCardTexts texts =
        share::buildShareCardTexts(source->note, source->bookTitle, source->author);
    ShareCard card;
    card.noteId = source->note.id;
    card.bookId = source->note.bookId;
    card.issueLine = texts.issueLine;
    card.quote = texts.quote;
    card.reflectionTitle = texts.reflectionTitle;
    card.reflectionText = texts.reflectionText;
    card.folio = texts.folio;
    card.bookTitle = texts.bookTitle;
    card.author = texts.author;
    // The card gets a "/covers/" path keyed by the book id only for covers the cloud stores. Other
    // covers leave coverUrl unset.
    if (source->cloudCover) card.coverUrl = "/covers/" + source->note.bookId;
    card.fileName = study::shareCardFileName(source->note.id);
    // Tracked only after the card is built, so lookup failures record nothing.
    self->ctx.analytics.track(analytics::events::kShareCardOpen);
    co_return card;
  });

  context.dispatcher.on<cmd::NotesSaveShareCard>(
      [self](cmd::NotesSaveShareCard::Args a) -> asio::awaitable<Result<bool>> {
        auto& ctx = self->ctx;
        auto finding = cardSource(ctx, a.noteId, std::move(a.bookId));
        Result<CardSource> source = co_await std::move(finding);
        if (!source.ok()) co_return source.takeError();

        share::CardRequest request;
        request.texts = share::buildShareCardTexts(source->note, a.title, a.author);
        request.labels = share::CardLabels{ctx.translate("notes.shareCard.fromBook"),
                                           ctx.translate("notes.shareCard.aReflection")};
        // Any variant other than Cover renders as text only.
        request.variant = a.variant == ShareCardVariant::Cover ? share::CardVariant::Cover : share::CardVariant::Text;
        // A cover is fetched only for the Cover variant and a cloud-held cover. When the fetch
        // gives nothing, the card renders without a cover.
        if (request.variant == share::CardVariant::Cover && source->cloudCover) {
          auto fetching = library::fetchCloudCover(ctx.http, source->note.bookId);
          std::optional<library::CloudCover> cover = co_await std::move(fetching);
          if (cover) {
            // A cover that cannot be read leaves the card without one rather than without a picture.
            auto pixels = share::decodeCover(cover->bytes);
            if (pixels.ok()) {
              request.cover = std::move(pixels).value();
            } else {
              log::warn("[share] the cover cannot be drawn: " + pixels.error().message);
            }
          }
        }
        // A render failure answers Unavailable, with the renderer's message appended.
        auto rendering = self->renderer.render(std::move(request));
        Result<std::string> png = co_await std::move(rendering);
        if (!png.ok()) {
          log::warn("[share] render failed: " + png.error().message);
          co_return Error::of(ErrorCode::Unavailable, "render failed: " + png.error().message);
        }

        auto chooser = ctx.saveChooser;
        // The chooser is checked only after rendering. Without one, the PNG is dropped and
        // Unavailable is answered.
        if (!chooser) co_return Error::of(ErrorCode::Unavailable, "No save dialog is available here");
        auto choosing = library::chooseDestination(
            *chooser, ctx.loop.get_executor(),
            ctx.translate(a.share ? "notes.shareCard.share" : "notes.shareCard.download"),
            study::shareCardFileName(source->note.id));
        std::optional<std::filesystem::path> destination = co_await std::move(choosing);
        // A cancelled dialog answers false, not an error, and records no event.
        if (!destination) co_return false;
        // A write failure is logged and answered as InvalidArgument, with the writer's message
        // appended.
        if (auto written = writeFileAtomically(*destination, *png); !written.ok()) {
          log::warn("[share] the card cannot be written: " + written.error().message);
          co_return Error::of(ErrorCode::InvalidArgument, "The file could not be written: " + written.error().message);
        }
        // Reached only after the file is written, so a cancel or a failure records no copy event.
        ctx.analytics.track(analytics::events::kShareCardCopy);
        co_return true;
      });
}

}  // namespace orlavin
