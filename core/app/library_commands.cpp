/*
 * Registers the import, library and catalogue commands on the core's dispatcher. Each handler
 * works through a few pieces built once per registration: a cloud library backend that learns the
 * signed-in user from the account layer, a books access over the hybrid repository, one cover
 * resolver, and the Open Library endpoints read from the core's settings. Files reach the import
 * commands only as tokens from the process-wide file grants. The chooser grants a path, describe
 * and upload look the token up, and a successful upload or an explicit release revokes it. Only
 * cloud uploads are wrapped to send usage events.
 */
#include "core/app/library_commands.h"

#include <algorithm>
#include <memory>

#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "core/account/auth_use_cases.h"
#include "core/analytics/track_event.h"
#include "core/app/bridge_records.h"
#include "core/app/core.h"
#include "core/formats/file_types.h"
#include "core/formats/upload_validation.h"
#include "core/library/bookshelf.h"
#include "core/library/catalog.h"
#include "core/library/cover_resolver.h"
#include "core/library/file_grants.h"
#include "core/library/import_pipeline.h"
#include "core/library/import_rules.h"
#include "core/base/isbn.h"
#include "core/log/log_facility.h"
#include "core/sync/books_repository.h"

namespace orlavin {

namespace {

using namespace bridge;

// The Open Library addresses are settings of the core's own file (not interface keys, so the
// page cannot point cover lookups elsewhere).
library::OpenLibraryEndpoints coverEndpoints(KeyValueStore& settings) {
  // Each origin replaces the default only when the core's settings hold a value for it; otherwise
  // the fields keep what a default-constructed OpenLibraryEndpoints holds.
  library::OpenLibraryEndpoints endpoints;
  if (auto search = settings.get("library.openLibrarySearchOrigin")) endpoints.search = *search;
  if (auto covers = settings.get("library.openLibraryCoversOrigin")) endpoints.covers = *covers;
  return endpoints;
}

// Checks only the name and size, not the contents, so a text file of white space still describes
// with a null error. The error field is set only when that check fails.
ChosenFile describe(const library::GrantedFile& file, const Translate& translate) {
  ValidationResult valid = validateUploadFile(file.name, file.sizeBytes, translate);
  return ChosenFile{file.token, file.name, static_cast<std::int64_t>(file.sizeBytes), valid.valid ? std::nullopt : valid.error};
}

// Shows the chooser and resumes on the core loop with the user's choice (the host answers on
// its own thread).
asio::awaitable<std::optional<library::FileChooser::Choice>> chooseOnDesktop(library::FileChooser& chooser,
                                                                            asio::any_io_executor loop,
                                                                            std::string title) {
  using Choice = std::optional<library::FileChooser::Choice>;
  // Turns the chooser's callback into an awaitable, so the command can co_await the user's choice
  // like any other step.
  return asio::async_initiate<const asio::use_awaitable_t<>, void(Choice)>(
      [&chooser, loop, title = std::move(title)](auto handler) mutable {
        // The completion handler is moved into a shared pointer, so the callback handed to the
        // chooser can be copied, as the std::function the chooser takes must be.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        // The chooser offers every extension in SUPPORTED_EXTS; the test looks for ".epub" among
        // them.
        std::vector<std::string> extensions(SUPPORTED_EXTS.begin(), SUPPORTED_EXTS.end());
        chooser.choose(std::move(title), std::move(extensions), [shared, loop](Choice choice) {
          // The handler runs on the core loop, not on the thread that answered. Without the post,
          // the rest of the command would run on the host's thread beside the loop's work.
          asio::post(loop, [shared, choice = std::move(choice)]() mutable { std::move (*shared)(std::move(choice)); });
        });
      },
      asio::use_awaitable);
}

// One upload to the cloud library, as its usage events see it.
struct CloudUpload {
  // Moved into the upload pipeline when the upload runs, so the event callbacks read it before
  // that, or from their own copy.
  library::ImportFile file;
  // Reports percentages that the upload command turns into import.progress events.
  library::ProgressFn progress;
};

// The answer for a token with no live grant: one the host never issued, a path the page made up,
// or a token already revoked by a successful import.
Error unknownFile() { return Error::of(ErrorCode::NotFound, "The chosen file is no longer available; please choose it again"); }

}  // namespace

void registerLibraryCommands(CommandContext& ctx) {
  net::HttpClient& http = ctx.http;
  EventSink& events = ctx.events;
  Translate translate = ctx.translate;
  // `ctx` itself lives only while commands are registered; what it refers to lives with the core.
  auto authContext = [&http = ctx.http, &registry = ctx.registry, &session = ctx.session, translate] {
    return account::AuthContext{http, registry, session, translate};
  };
  // The lambdas hold a raw pointer, so the sync layer must keep this repository alive for as long
  // as the commands can run. Each call builds a fresh BooksAccess over it.
  sync::HybridBooksRepository* repository = ctx.sync.books().get();
  auto books = [repository] { return library::BooksAccess{*repository}; };
  // Shared by the cloud upload, the device-only upload and the catalogue add.
  auto backend = std::make_shared<library::CloudLibraryBackend>(
      http,
      [authContext]() -> asio::awaitable<Result<std::optional<std::string>>> {
        account::AuthContext auth = authContext();
        auto op = account::fetchCurrentUser(auth);
        auto user = co_await std::move(op);
        // A failed lookup passes its error through unchanged.
        if (!user) co_return user.takeError();
        // No signed-in user is not an error; the backend gets an empty id.
        if (!*user) co_return std::optional<std::string>();
        co_return std::optional<std::string>((*user)->id);
      },
      [repository] { return repository; });
  // Read once here, so a later change to these settings reaches neither the resolver nor the
  // cover-source label until the commands are registered again.
  const library::OpenLibraryEndpoints endpoints = coverEndpoints(ctx.settings);
  // One chain for the application's life, so its cache serves every card.
  std::shared_ptr<library::CoverResolver> covers = library::createDefaultCoverResolver(http, endpoints);

  // ---- import -----------------------------------------------------------------------------

  // "upload-start", then "upload-success" or "upload-fail"; the upload's own failure still
  // reaches the dialog. A device-only import sends none.
  analytics::TrackOptions<CloudUpload, std::string> uploadEvents;
  uploadEvents.startEvent = &analytics::events::kUploadStart;
  uploadEvents.startProps = [](const CloudUpload& u) {
    return nlohmann::json{{"format", library::uploadFormat(u.file.name)}, {"sizeBytes", u.file.sizeBytes}};
  };
  uploadEvents.props = [](const CloudUpload& u, const std::string& bookId) {
    return nlohmann::json{
        {"format", library::uploadFormat(u.file.name)}, {"sizeBytes", u.file.sizeBytes}, {"bookId", bookId}};
  };
  uploadEvents.failEvent = &analytics::events::kUploadFail;
  // The reason is the failure message cut to 200 characters. The dialog still gets the full error
  // from the upload itself.
  uploadEvents.failProps = [](const CloudUpload& u, const Error& failure) {
    return nlohmann::json{{"format", library::uploadFormat(u.file.name)},
                          {"reason", analytics::orUnknown(analytics::cutCharacters(failure.message, 200))}};
  };
  // A callable that runs library::uploadFile between the start event and the success or fail
  // event. On success the book id it yields goes into the success properties.
  auto uploadToCloud = analytics::trackEvent<CloudUpload, std::string>(
      ctx.analytics, analytics::events::kUploadSuccess, std::move(uploadEvents),
      [backend, translate](CloudUpload u) {
        return library::uploadFile(*backend, std::move(u.file), std::move(u.progress), translate);
      });

  // The desktop's chooser; the chosen file is granted here and the page gets its token.
  ctx.dispatcher.on<cmd::ImportChooseFile>(
      [chooser = ctx.fileChooser, executor = ctx.loop.get_executor(), translate](
          cmd::ImportChooseFile::Args) -> asio::awaitable<Result<std::optional<ChosenFile>>> {
        // With no chooser the command fails with this fixed message, which the test reads.
        if (!chooser) co_return Error::of(ErrorCode::Unavailable, "No file chooser is available here");
        auto choosing = chooseOnDesktop(*chooser, executor, translate("upload.title"));
        std::optional<library::FileChooser::Choice> chosen = co_await std::move(choosing);
        // A cancelled chooser is a successful answer with a null result, not a failure.
        if (!chosen) co_return std::optional<ChosenFile>();
        auto granted = library::FileGrants::instance().grant(chosen->path, chosen->displayName);
        // The warning leaves out the file's path and name.
        if (!granted) {
          log::warn("[import] a chosen file cannot be read");
          co_return Error::of(ErrorCode::NotFound, "The chosen file cannot be read");
        }
        co_return std::optional<ChosenFile>(describe(*granted, translate));
      });
  // Looks the grant up without revoking it, so the dialog can describe the same token any number
  // of times before importing.
  ctx.dispatcher.onSync<cmd::ImportDescribeFile>([translate](cmd::ImportDescribeFile::Args a) -> Result<ChosenFile> {
    auto file = library::FileGrants::instance().find(a.token);
    if (!file) return unknownFile();
    return describe(*file, translate);
  });
  // Answers null whether or not the token was granted.
  ctx.dispatcher.onSync<cmd::ImportRelease>([](cmd::ImportRelease::Args a) -> Result<std::nullptr_t> {
    library::FileGrants::instance().revoke(a.token);
    return nullptr;
  });
  ctx.dispatcher.on<cmd::ImportUpload>(
      [backend, translate, &events, uploadToCloud](cmd::ImportUpload::Args a) -> asio::awaitable<Result<ImportResult>> {
        auto file = library::FileGrants::instance().find(a.token);
        if (!file) co_return unknownFile();
        // The dialog's own checks before any pipeline: type and size, then a text file
        // holding only white space.
        ValidationResult valid = validateUploadFile(file->name, file->sizeBytes, translate);
        // The emptiness check runs only when type and size passed, so the first failing check's
        // message is the one returned. With no message, the translated "upload.failed" is used.
        if (valid.valid) valid = validateTextFileNotEmpty(file->path, translate);
        if (!valid.valid) co_return Error::of(ErrorCode::InvalidArgument, valid.error.value_or(translate("upload.failed")));

        // The two trailing optional fields are left empty; the pipeline works them out.
        library::ImportFile input{file->name, file->sizeBytes, file->path, std::nullopt, std::nullopt};
        const std::string token = a.token;
        // Each progress event carries the token, so the dialog can match it to its file. A cloud
        // upload of the test's German text reports 5, 30, 60, 90 and 100.
        library::ProgressFn progress = [&events, token](int percent) {
          emitEvent<evt::ImportProgress>(events, {token, percent});
        };
        // Named values and no co_await inside a conditional expression: GCC 12 mis-builds both.
        Result<std::string> imported = Error::of("not imported");
        // The device-only path calls the pipeline directly, so it sends no usage events.
        if (a.localOnly) {
          auto upload = library::uploadLocalOnly(*backend, std::move(input), progress, translate);
          imported = co_await std::move(upload);
        } else {
          auto upload = uploadToCloud(CloudUpload{std::move(input), progress});
          imported = co_await std::move(upload);
        }
        // The error goes back unchanged, so a cloud refusal keeps its status (409 for a
        // duplicate). The grant stays, so the same token can be tried again.
        if (!imported) {
          log::error("[UploadModal] upload aborted: " + file->name + " (" + std::to_string(file->sizeBytes) +
                     " bytes): " + imported.error().message);
          co_return imported.takeError();
        }
        // The grant ends only after a successful import; describing the token afterwards answers
        // not-found.
        library::FileGrants::instance().revoke(token);
        co_return ImportResult{std::move(imported).value()};
      });

  // ---- shelf and book details -------------------------------------------------------------

  ctx.dispatcher.on<cmd::LibraryShelf>([books](cmd::LibraryShelf::Args a) -> asio::awaitable<Result<ShelfPage>> {
    // The page is at least 1 and the page size lies between 1 and 100. For example, page 0 with
    // size 500 becomes page 1 with size 100.
    api::ShelfQuery query{static_cast<int>(std::max<std::int64_t>(1, a.page)),
                          static_cast<int>(std::clamp<std::int64_t>(a.pageSize, 1, 100)), a.sort, a.q, a.lang};
    library::BooksAccess access = books();
    auto op = library::loadBookshelf(access, std::move(query));
    auto page = co_await std::move(op);
    if (!page) co_return page.takeError();
    co_return records::shelfPage(*page);
  });
  ctx.dispatcher.on<cmd::LibraryBookMetadata>(
      [books](cmd::LibraryBookMetadata::Args a) -> asio::awaitable<Result<std::optional<BookDetails>>> {
        std::optional<net::CancelToken> noCancel;
        library::BooksAccess access = books();
        auto op = library::loadBookMetadata(access, a.bookId, noCancel);
        auto book = co_await std::move(op);
        // Any failure to load reads as a null book rather than an error, unlike the shelf, which
        // passes its error on.
        if (!book) co_return std::optional<BookDetails>();
        co_return std::optional<BookDetails>(records::bookDetails(*book));
      });
  ctx.dispatcher.on<cmd::LibraryRename>([books](cmd::LibraryRename::Args a) -> asio::awaitable<Result<bool>> {
    library::BooksAccess access = books();
    auto op = library::renameBook(access, std::move(a.bookId), std::move(a.title));
    co_return co_await std::move(op);
  });
  ctx.dispatcher.on<cmd::LibraryUpdateMetadata>(
      [books](cmd::LibraryUpdateMetadata::Args a) -> asio::awaitable<Result<bool>> {
        library::BooksAccess access = books();
        // Builds the cloud update from the book id and the changes record.
        api::MetadataUpdate update = records::metadataUpdate(std::move(a.bookId), a.changes);
        auto op = library::updateBookMetadata(access, std::move(update));
        co_return co_await std::move(op);
      });
  ctx.dispatcher.on<cmd::LibraryDelete>([books](cmd::LibraryDelete::Args a) -> asio::awaitable<Result<bool>> {
    library::BooksAccess access = books();
    auto op = library::deleteBook(access, std::move(a.bookId));
    co_return co_await std::move(op);
  });
  ctx.dispatcher.onSync<cmd::LibraryParseIsbn>([](cmd::LibraryParseIsbn::Args a) -> Result<std::optional<IsbnValue>> {
    auto isbn = isbn::parse(a.text);
    // Text that does not parse as an ISBN gives a null result, not an error.
    if (!isbn) return std::optional<IsbnValue>();
    return std::optional<IsbnValue>(IsbnValue{isbn->isbn10, isbn->isbn13});
  });

  // ---- catalogue --------------------------------------------------------------------------

  ctx.dispatcher.on<cmd::CatalogSearch>([&http](cmd::CatalogSearch::Args a) -> asio::awaitable<Result<std::optional<CatalogPage>>> {
    // An absent size falls back to kCatalogPageSize; any given size is clamped to 1 through 100.
    const int pageSize = static_cast<int>(std::clamp<std::int64_t>(a.pageSize.value_or(library::kCatalogPageSize), 1, 100));
    auto op = library::searchCatalog(http, std::move(a.q), pageSize);
    auto page = co_await std::move(op);
    if (!page) co_return page.takeError();
    // A search that finds no page answers null; a failed search passes its error on.
    if (!*page) co_return std::optional<CatalogPage>();
    co_return std::optional<CatalogPage>(records::catalogPage(**page));
  });
  ctx.dispatcher.on<cmd::CatalogAdd>([&http, backend](cmd::CatalogAdd::Args a) -> asio::awaitable<Result<std::optional<std::string>>> {
    api::CatalogBook book = records::catalogBook(a.book);
    // Takes both the plain HTTP client and the cloud backend.
    auto op = library::addCatalogToLibrary(http, *backend, std::move(book));
    co_return co_await std::move(op);
  });
  ctx.dispatcher.on<cmd::CatalogResolveCover>(
      [covers, endpoints, &usage = ctx.analytics](
          cmd::CatalogResolveCover::Args a) -> asio::awaitable<Result<std::optional<std::string>>> {
        api::CatalogBook book = records::catalogBook(a.book);
        auto op = covers->resolve(book);
        auto address = co_await std::move(op);
        // Sends one usage event after every lookup, found or not. The source is labelled against
        // the same endpoints the resolver was built with.
        usage.track(analytics::events::kCatalogCoverResolved,
                    {{"source", library::coverSource(address, endpoints)},
                     {"resolved", address.has_value()},
                     {"catalogBookId", book.id}});
        // The address returns as a success even when empty, so this command never answers an
        // error.
        co_return address;
      });
}

}  // namespace orlavin
