#include "core/app/library_commands.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/account/auth_use_cases.h"
#include "core/app/core.h"
#include "core/formats/upload_validation.h"
#include "core/library/bookshelf.h"
#include "core/library/catalog.h"
#include "core/library/cover_resolver.h"
#include "core/library/file_grants.h"
#include "core/library/import_pipeline.h"
#include "core/library/import_rules.h"
#include "core/library/isbn.h"
#include "core/log/log_facility.h"
#include "core/sync/books_repository.h"

namespace orlavin {

namespace {

using namespace bridge;

// The Open Library addresses are settings of the core's own file (not interface keys, so the
// page cannot point cover lookups elsewhere).
library::OpenLibraryEndpoints coverEndpoints(KeyValueStore& settings) {
  library::OpenLibraryEndpoints endpoints;
  if (auto search = settings.get("library.openLibrarySearchOrigin")) endpoints.search = *search;
  if (auto covers = settings.get("library.openLibraryCoversOrigin")) endpoints.covers = *covers;
  return endpoints;
}

ChosenFile describe(const library::GrantedFile& file, const Translate& translate) {
  ValidationResult valid = validateUploadFile(file.name, file.sizeBytes, translate);
  return ChosenFile{file.token, file.name, static_cast<std::int64_t>(file.sizeBytes), valid.valid ? std::nullopt : valid.error};
}

Error unknownFile() { return Error::of(ErrorCode::NotFound, "The chosen file is no longer available; please choose it again"); }

// The book without its text: the settings page needs the details only.
nlohmann::json bookWithoutContent(const api::Book& book) {
  nlohmann::json out = book;
  out.erase("content");
  return out;
}

Result<api::MetadataUpdate> metadataUpdate(std::string bookId, const nlohmann::json& changes) {
  if (!changes.is_object()) return Error::of(ErrorCode::InvalidArgument, "invalid arguments for library.updateMetadata: changes must be an object");
  api::MetadataUpdate update{std::move(bookId)};
  auto text = [&](const char* key, std::optional<std::string>& field, bool nullClears) -> Result<void> {
    auto it = changes.find(key);
    if (it == changes.end()) return success();
    if (it->is_string()) field = it->get<std::string>();
    else if (it->is_null() && nullClears) field = std::string();  // the cloud clears a field sent empty
    else return Error::of(ErrorCode::InvalidArgument, std::string("invalid arguments for library.updateMetadata: ") + key);
    return success();
  };
  ORLAVIN_TRY_VOID(text("title", update.title, false));
  ORLAVIN_TRY_VOID(text("author", update.author, true));
  ORLAVIN_TRY_VOID(text("language", update.language, false));
  ORLAVIN_TRY_VOID(text("isbn", update.isbn, true));
  return update;
}

}  // namespace

void registerLibraryCommands(CommandContext& ctx) {
  net::HttpClient& http = ctx.http;
  EventSink& events = ctx.events;
  Translate translate = ctx.translate;
  // `ctx` itself lives only while commands are registered; what it refers to lives with the core.
  auto authContext = [&http = ctx.http, &registry = ctx.registry, &session = ctx.session, translate] {
    return account::AuthContext{http, registry, session, translate};
  };
  // The offline-first books repository once the sync services have registered it.
  auto repository = [&registry = ctx.registry]() -> sync::HybridBooksRepository* {
    try {
      return dynamic_cast<sync::HybridBooksRepository*>(registry.getBooksRepository().get());
    } catch (const RegistryError&) {
      return nullptr;
    }
  };
  auto books = [&http, repository] { return library::BooksAccess{http, repository()}; };
  auto backend = std::make_shared<library::CloudLibraryBackend>(
      http,
      [authContext]() -> asio::awaitable<Result<std::optional<std::string>>> {
        account::AuthContext auth = authContext();
        auto user = co_await account::fetchCurrentUser(auth);
        if (!user) co_return user.takeError();
        if (!*user) co_return std::optional<std::string>();
        co_return std::optional<std::string>((*user)->id);
      },
      repository);
  const library::OpenLibraryEndpoints endpoints = coverEndpoints(ctx.settings);
  // One chain for the application's life, so its cache serves every card.
  std::shared_ptr<library::CoverResolver> covers = library::createDefaultCoverResolver(http, endpoints);

  // ---- import -----------------------------------------------------------------------------

  // The host answers import.chooseFile itself with the native chooser; without a host (tools,
  // tests) there is nothing to choose from.
  ctx.dispatcher.onSync<cmd::ImportChooseFile>([](cmd::ImportChooseFile::Args) -> Result<std::optional<ChosenFile>> {
    return Error::of(ErrorCode::Unavailable, "No file chooser is available here");
  });
  ctx.dispatcher.onSync<cmd::ImportDescribeFile>([translate](cmd::ImportDescribeFile::Args a) -> Result<ChosenFile> {
    auto file = library::FileGrants::instance().find(a.token);
    if (!file) return unknownFile();
    return describe(*file, translate);
  });
  ctx.dispatcher.onSync<cmd::ImportRelease>([](cmd::ImportRelease::Args a) -> Result<std::nullptr_t> {
    library::FileGrants::instance().revoke(a.token);
    return nullptr;
  });
  ctx.dispatcher.on<cmd::ImportUpload>(
      [backend, translate, &events](cmd::ImportUpload::Args a) -> asio::awaitable<Result<ImportResult>> {
        auto file = library::FileGrants::instance().find(a.token);
        if (!file) co_return unknownFile();
        // The dialog's own checks before any pipeline: type and size, then a text file
        // holding only white space.
        ValidationResult valid = validateUploadFile(file->name, file->sizeBytes, translate);
        if (valid.valid) valid = validateTextFileNotEmpty(file->path, translate);
        if (!valid.valid) co_return Error::of(ErrorCode::InvalidArgument, valid.error.value_or(translate("upload.failed")));

        library::ImportFile input{file->name, file->sizeBytes, file->path, std::nullopt, std::nullopt};
        const std::string token = a.token;
        library::ProgressFn progress = [&events, token](int percent) {
          events.emit("import.progress", {{"token", token}, {"progress", percent}});
        };
        // Named values and no co_await inside a conditional expression: GCC 12 mis-builds both.
        Result<std::string> imported = Error::of("not imported");
        if (a.localOnly) imported = co_await library::uploadLocalOnly(*backend, std::move(input), progress, translate);
        else imported = co_await library::uploadFile(*backend, std::move(input), progress, translate);
        if (!imported) {
          log::error("[UploadModal] upload aborted: " + file->name + " (" + std::to_string(file->sizeBytes) +
                     " bytes): " + imported.error().message);
          co_return imported.takeError();
        }
        library::FileGrants::instance().revoke(token);
        co_return ImportResult{std::move(imported).value()};
      });

  // ---- shelf and book details -------------------------------------------------------------

  ctx.dispatcher.on<cmd::LibraryShelf>([books](cmd::LibraryShelf::Args a) -> asio::awaitable<Result<nlohmann::json>> {
    api::ShelfQuery query{static_cast<int>(std::max<std::int64_t>(1, a.page)),
                          static_cast<int>(std::clamp<std::int64_t>(a.pageSize, 1, 100)), a.sort, a.q, a.lang};
    library::BooksAccess access = books();
    auto page = co_await library::loadBookshelf(access, std::move(query));
    if (!page) co_return page.takeError();
    co_return nlohmann::json(*page);
  });
  ctx.dispatcher.on<cmd::LibraryBookMetadata>(
      [books](cmd::LibraryBookMetadata::Args a) -> asio::awaitable<Result<std::optional<nlohmann::json>>> {
        std::optional<net::CancelToken> noCancel;
        library::BooksAccess access = books();
        auto book = co_await library::loadBookMetadata(access, a.bookId, noCancel);
        if (!book) co_return std::optional<nlohmann::json>();
        co_return std::optional<nlohmann::json>(bookWithoutContent(*book));
      });
  ctx.dispatcher.on<cmd::LibraryRename>([books](cmd::LibraryRename::Args a) -> asio::awaitable<Result<bool>> {
    library::BooksAccess access = books();
    co_return co_await library::renameBook(access, std::move(a.bookId), std::move(a.title));
  });
  ctx.dispatcher.on<cmd::LibraryUpdateMetadata>(
      [books](cmd::LibraryUpdateMetadata::Args a) -> asio::awaitable<Result<bool>> {
        auto update = metadataUpdate(std::move(a.bookId), a.changes);
        if (!update) co_return update.takeError();
        library::BooksAccess access = books();
        co_return co_await library::updateBookMetadata(access, std::move(update).value());
      });
  ctx.dispatcher.on<cmd::LibraryDelete>([books](cmd::LibraryDelete::Args a) -> asio::awaitable<Result<bool>> {
    library::BooksAccess access = books();
    co_return co_await library::deleteBook(access, std::move(a.bookId));
  });
  ctx.dispatcher.onSync<cmd::LibraryParseIsbn>([](cmd::LibraryParseIsbn::Args a) -> Result<std::optional<IsbnValue>> {
    auto isbn = library::parseIsbn(a.text);
    if (!isbn) return std::optional<IsbnValue>();
    return std::optional<IsbnValue>(IsbnValue{isbn->isbn10, isbn->isbn13});
  });

  // A cloud cover needs the user's session, which the page never holds: the host serves the
  // image to the page from this reply. Only plain book identifiers make up the cloud path.
  ctx.dispatcher.on<cmd::LibraryCoverImage>(
      [&http](cmd::LibraryCoverImage::Args a) -> asio::awaitable<Result<std::optional<CoverImage>>> {
        const bool plainId = !a.bookId.empty() && a.bookId.size() <= 100 &&
                             std::all_of(a.bookId.begin(), a.bookId.end(), [](unsigned char c) {
                               return std::isalnum(c) || c == '-' || c == '_';
                             });
        if (!plainId || a.bookId.rfind("local_", 0) == 0) co_return std::optional<CoverImage>();
        auto reply = co_await http.fetchRaw("/api/v1/books/" + a.bookId + "/cover");
        if (!reply || !reply->ok() || reply->body.empty()) co_return std::optional<CoverImage>();
        std::string mime = reply->header("content-type").value_or("image/jpeg");
        mime = mime.substr(0, mime.find(';'));
        if (mime.rfind("image/", 0) != 0) co_return std::optional<CoverImage>();
        co_return std::optional<CoverImage>(CoverImage{std::move(mime), library::base64Encode(reply->body)});
      });

  // ---- catalogue --------------------------------------------------------------------------

  ctx.dispatcher.on<cmd::CatalogSearch>([&http](cmd::CatalogSearch::Args a) -> asio::awaitable<Result<std::optional<nlohmann::json>>> {
    const int pageSize = static_cast<int>(std::clamp<std::int64_t>(a.pageSize.value_or(library::kCatalogPageSize), 1, 100));
    auto page = co_await library::searchCatalog(http, std::move(a.q), pageSize);
    if (!page) co_return page.takeError();
    if (!*page) co_return std::optional<nlohmann::json>();
    co_return std::optional<nlohmann::json>(nlohmann::json(**page));
  });
  ctx.dispatcher.on<cmd::CatalogAdd>([&http, backend](cmd::CatalogAdd::Args a) -> asio::awaitable<Result<std::optional<std::string>>> {
    api::CatalogBook book;
    try {
      book = a.book.get<api::CatalogBook>();
    } catch (const nlohmann::json::exception& e) {
      co_return Error::of(ErrorCode::InvalidArgument, std::string("invalid arguments for catalog.add: ") + e.what());
    }
    co_return co_await library::addCatalogToLibrary(http, *backend, std::move(book));
  });
  ctx.dispatcher.on<cmd::CatalogResolveCover>(
      [covers, endpoints](cmd::CatalogResolveCover::Args a) -> asio::awaitable<Result<std::optional<std::string>>> {
        api::CatalogBook book;
        try {
          book = a.book.get<api::CatalogBook>();
        } catch (const nlohmann::json::exception& e) {
          co_return Error::of(ErrorCode::InvalidArgument, std::string("invalid arguments for catalog.resolveCover: ") + e.what());
        }
        auto address = co_await covers->resolve(book);
        // The usage event "catalog-cover-resolved" (source, resolved, catalogBookId) has no
        // recorder yet.
        (void)library::coverSource(address, endpoints);
        co_return address;
      });
}

}  // namespace orlavin
