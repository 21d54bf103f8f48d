/*
 * Runs the two book imports. Each checks the declared size, then hands a PreparationJob to a
 * detached thread that parses, detects the language, resolves the contents and hashes. That thread
 * posts progress and its result back to the caller's executor. runCloud then builds a JSON create
 * request with the text, metadata and an optional base64 cover, posts it with a size-scaled
 * timeout and takes book.id from the reply. uploadLocalOnly instead asks the backend for the
 * signed-in user and stores the prepared fields through createLocalOnlyBook.
 */
#include "core/library/import_pipeline.h"

#include <memory>
#include <thread>
#include <utility>

#include <asio.hpp>

#include "core/api/wire.h"
#include "core/formats/book.h"
#include "core/formats/content_hash.h"
#include "core/formats/file_types.h"
#include "core/formats/parse_file.h"
#include "core/formats/utf.h"
#include "core/library/import_rules.h"
#include "core/log/log_facility.h"
#include "core/text/language_detector.h"
#include "core/text/toc_detector.h"

namespace orlavin::library {

namespace {

// Chooses the log tag and whether blank text is refused before or after the 30 report.
enum class Pipeline { Cloud, Device };

// What the device works out before the book is stored.
struct Prepared {
  std::string title;
  std::optional<std::string> author;
  std::string language;
  std::u16string content;
  std::string contentHash;
  std::vector<BookTocEntry> toc;
  std::optional<std::string> isbn;
  std::optional<BookCover> cover;
};

std::string logTag(Pipeline pipeline) { return pipeline == Pipeline::Cloud ? "[uploadBookClient]" : "[uploadLocalOnly]"; }

// At most `limit` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// Steps before storing, on a worker thread: parse, check for text, detect, resolve, hash.
// `report` posts a progress value to the loop; `uploadFailed` is the translated message.
Result<Prepared> prepare(const ImportFile& file, Pipeline pipeline, const std::function<void(int)>& report,
                         const std::string& uploadFailed) {
  report(5);
  // A granted file is read through its path. Bytes already in memory are parsed under file.name,
  // whose extension picks the parser.
  Result<ParseResult> parsed = std::holds_alternative<std::filesystem::path>(file.source)
                                   ? parseFile(std::get<std::filesystem::path>(file.source))
                                   : parseFileBytes(file.name, std::get<std::string>(file.source));
  if (!parsed) {
    log::error(logTag(pipeline) + " parse failed: " + file.name + " (" + std::to_string(file.sizeBytes) + " bytes): " +
               parsed.error().message);
    Error error = parsed.takeError();
    // An empty parser message would leave the dialog blank, so the translated failure text
    // replaces it.
    if (error.message.empty()) error.message = uploadFailed;
    error.code = ErrorCode::InvalidArgument;  // the file, not the program, is at fault
    return error;
  }
  const bool blank = formats::trim(parsed->text).empty();
  // The device pipeline refuses empty text before it reports the parse as done.
  if (pipeline == Pipeline::Device && blank) return Error::of(ErrorCode::InvalidArgument, uploadFailed);
  // The cloud pipeline reports 30 before refusing blank text, so a blank cloud import shows 5, 30
  // while a blank device import shows only 5.
  report(30);
  if (blank) return Error::of(ErrorCode::InvalidArgument, uploadFailed);

  Prepared book;
  // A catalogue title counts only when it is not blank after trimming; otherwise importTitle
  // chooses between the parsed title and the file name.
  book.title = file.knownTitle && !formats::trimUtf8(std::string_view(*file.knownTitle)).empty()
                   ? std::string(formats::trimUtf8(std::string_view(*file.knownTitle)))
                   : importTitle(parsed->title, file.name);
  // A known author wins even over a parsed one, and a known but empty author string is kept as
  // given.
  book.author = file.knownAuthor ? file.knownAuthor : parsed->author;
  book.language = text::detectLanguage(parsed->text);
  // An undetected language falls back to "en".
  if (book.language.empty()) book.language = "en";
  // The ISO 639-3 code only guides resolveToc; it is not kept in the prepared book.
  const std::optional<std::string> iso = text::detectIso639_3(parsed->text);
  std::optional<std::vector<text::BookTocEntry>> fileToc;
  // Contents the parser found are copied into the text module's entry type and offered to
  // resolveToc. Without them resolveToc receives nullopt, and its returned entries are what the
  // book keeps.
  if (parsed->toc) {
    fileToc.emplace();
    for (const auto& entry : *parsed->toc) fileToc->push_back({entry.level, entry.title, entry.charOffset});
  }
  for (auto& entry : text::resolveToc(parsed->text, fileToc,
                                      iso ? std::optional<std::string_view>(*iso) : std::optional<std::string_view>()))
    book.toc.push_back({entry.level, std::move(entry.title), entry.charOffset});
  report(60);
  // The hash must be taken before the text is moved into the book two steps later.
  book.contentHash = md5Hex(parsed->text);
  report(90);
  book.content = std::move(parsed->text);
  book.isbn = std::move(parsed->isbn);
  book.cover = std::move(parsed->cover);
  return book;
}

// One preparation handed to its thread.
struct PreparationJob {
  ImportFile file;
  Pipeline pipeline;
  ProgressFn progress;
  std::string uploadFailed;
};

// Runs `prepare` on its own thread; the completion is posted to `executor`. Kept out of the
// coroutine, and the job passed by shared pointer, so that no coroutine frame owns what the
// thread uses.
template <class Token>
auto asyncPrepare(asio::any_io_executor executor, std::shared_ptr<PreparationJob> job, Token&& token) {
  return asio::async_initiate<Token, void(Result<Prepared>)>(
      [](auto handler, asio::any_io_executor executor, std::shared_ptr<PreparationJob> job) {
        // The work guard keeps the executor's loop from running out of work while only the worker
        // thread is busy. It goes away with the thread's lambda after the final post.
        auto work = asio::make_work_guard(executor);
        std::thread([executor, work = std::move(work), job = std::move(job), handler = std::move(handler)]() mutable {
          auto report = [&](int percent) {
            // Each value is posted with its own copy of the callback, so progress always runs on
            // the executor, never on the worker thread.
            if (job->progress) asio::post(executor, [progress = job->progress, percent] { progress(percent); });
          };
          Result<Prepared> result = prepare(job->file, job->pipeline, report, job->uploadFailed);
          // The handler is posted rather than called, so the awaiting coroutine resumes on its own
          // executor.
          asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
          });
        }).detach();
      },
      token, std::move(executor), std::move(job));
}

// Starts asyncPrepare on the coroutine's current executor and awaits it.
asio::awaitable<Result<Prepared>> runPreparation(std::shared_ptr<PreparationJob> job) {
  auto executor = co_await asio::this_coro::executor;
  auto op = asyncPrepare(executor, std::move(job), asio::use_awaitable);
  co_return co_await std::move(op);
}

// Encodes the UTF-16 content to UTF-8 for "text". bodyBytes sums that text and the base64 cover,
// the parts that set the request size, for createBookTimeoutMs. A missing author or ISBN is sent
// as JSON null.
nlohmann::json createBookBody(Prepared& book, std::uint64_t& bodyBytes) {
  std::string text = formats::encodeUtf8(book.content);
  bodyBytes = text.size();
  nlohmann::json body{{"action", "create"},
                      {"title", book.title},
                      {"author", book.author ? nlohmann::json(*book.author) : nlohmann::json()},
                      {"language", book.language},
                      {"text", std::move(text)},
                      {"contentHash", book.contentHash},
                      {"toc", tocToJson(book.toc)},
                      {"isbn", book.isbn ? nlohmann::json(*book.isbn) : nlohmann::json()}};
  if (book.cover) {
    std::string encoded = base64Encode(book.cover->data);
    bodyBytes += encoded.size();
    body["cover"] = std::move(encoded);
    // Any extension coverMimeType does not know is sent as image/jpeg.
    body["coverMime"] = coverMimeType(book.cover->ext);
    body["coverExt"] = book.cover->ext;
  }
  return body;
}

asio::awaitable<Result<std::string>> runCloud(LibraryBackend& backend, ImportFile file, ProgressFn progress,
                                              Translate translate) {
  const std::string uploadFailed = translate("upload.failed");
  const std::string fileName = file.name;
  // Checked before any thread starts, so an oversized file reports no progress. A size exactly at
  // MAX_FILE_BYTES passes.
  if (file.sizeBytes > MAX_FILE_BYTES) co_return Error{uploadFailed, 413, std::nullopt, ErrorCode::InvalidArgument};

  auto job = std::make_shared<PreparationJob>(PreparationJob{std::move(file), Pipeline::Cloud, progress, uploadFailed});
  auto op = runPreparation(job);
  auto prepared = co_await std::move(op);
  if (!prepared) co_return prepared.takeError();

  std::uint64_t bodyBytes = 0;
  nlohmann::json body = createBookBody(*prepared, bodyBytes);
  // The UTF-16 copy is no longer needed once the body holds the UTF-8 text, so it is released
  // before the post, which may take long.
  prepared->content.clear();
  auto posting = backend.postCreateBook(std::move(body), createBookTimeoutMs(bodyBytes));
  auto reply = co_await std::move(posting);
  if (!reply) {
    Error error = reply.takeError();
    // An error without an HTTP status, such as a timeout, passes through unchanged.
    if (!error.status) co_return error;
    // Only the first 500 bytes of the reply body go to the log, cut on a UTF-8 boundary.
    const std::string replyText = cutUtf8(error.body.value_or(""), 500);
    log::error("[uploadBookClient] create non-ok: status " + std::to_string(*error.status) + ", reply " + replyText +
               ", file " + fileName);
    std::optional<std::string> cloudText = api::cloudErrorMessage(error);
    // Prefers the cloud's own error text. Without usable text it falls back to the translated
    // message with the status, for example "Upload failed (500)".
    std::string message = cloudText ? *cloudText : uploadFailed + " (" + std::to_string(*error.status) + ")";
    // The library's create route answers 409 for a book already there (the same ISBN).
    const ErrorCode code = *error.status == 409 ? ErrorCode::AlreadyExists : error.code;
    co_return Error{std::move(message), error.status, std::move(error.body), code};
  }
  // Accepts only an object reply holding an object "book" whose "id" is a non-empty string. An
  // array, a missing book or {"book":{"id":""}} all fail.
  const nlohmann::json* id = nullptr;
  if (reply->is_object()) {
    auto book = reply->find("book");
    if (book != reply->end() && book->is_object()) {
      auto found = book->find("id");
      if (found != book->end() && found->is_string() && !found->get_ref<const std::string&>().empty()) id = &*found;
    }
  }
  if (!id) {
    log::error("[uploadBookClient] /api/books response missing book.id");
    co_return Error::of(uploadFailed);
  }
  // 100 is reported only after a usable id, so every refusal leaves progress at 90.
  if (progress) progress(100);
  co_return id->get<std::string>();
}

}  // namespace

// fileExtension's result is taken to start with its dot, so ".epub" gives "epub". A result of one
// character or none gives "unknown".
std::string uploadFormat(std::string_view fileName) {
  const std::string ext = fileExtension(fileName);
  return ext.size() > 1 ? ext.substr(1) : "unknown";
}

asio::awaitable<Result<std::string>> uploadFile(LibraryBackend& backend, ImportFile file, ProgressFn progress,
                                                Translate translate) {
  auto op = runCloud(backend, std::move(file), std::move(progress), std::move(translate));
  co_return co_await std::move(op);
}

asio::awaitable<Result<std::string>> uploadLocalOnly(LibraryBackend& backend, ImportFile file, ProgressFn progress,
                                                     Translate translate) {
  const std::string uploadFailed = translate("upload.failed");
  // The same size gate as the cloud pipeline, before any thread starts.
  if (file.sizeBytes > MAX_FILE_BYTES) co_return Error{uploadFailed, 413, std::nullopt, ErrorCode::InvalidArgument};

  auto job = std::make_shared<PreparationJob>(PreparationJob{std::move(file), Pipeline::Device, progress, uploadFailed});
  auto op = runPreparation(job);
  auto prepared = co_await std::move(op);
  if (!prepared) co_return prepared.takeError();

  auto asking = backend.currentUserId();
  auto user = co_await std::move(asking);
  if (!user) co_return user.takeError();
  // The outer result carries a backend failure; an empty inner value means nobody is signed in.
  if (!*user) co_return Error::of(ErrorCode::Unauthenticated, "uploadLocalOnly: not authenticated");

  // Moves the prepared fields into the input in its field order. The cover is not among them.
  LocalOnlyBookInput input{std::move(prepared->title), std::move(prepared->author), std::move(prepared->language),
                           std::move(prepared->content), std::move(prepared->contentHash), std::move(prepared->toc),
                           std::move(prepared->isbn)};
  auto creating = backend.createLocalOnlyBook(std::move(**user), std::move(input));
  auto id = co_await std::move(creating);
  if (!id) co_return id.takeError();
  if (progress) progress(100);
  co_return std::move(id).value();
}

}  // namespace orlavin::library
