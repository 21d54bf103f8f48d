#pragma once
// The user's books: the shelf, a book with its table of contents and reading position, and
// the changes made to a book from the client.

#include "core/api/wire.h"

namespace orlavin::api {

// One book on the shelf.
struct BookSummary {
  std::string id;
  std::string userId;
  std::string title;
  std::optional<std::string> author;
  std::string language;
  std::string createdAt;
  std::optional<std::string> coverUrl;
  std::optional<double> progressRatio;  // 0..1
  std::optional<int> rawStart;
  std::optional<std::string> lastReadAt;
  std::string status;  // "processing", "error", "ready"…
  std::optional<std::string> library;  // set by the client: "cloud" or "local"
  // The book's appearance settings for its card (texture, background colours, fonts), when set.
  std::optional<nlohmann::json> prefs;
  bool operator==(const BookSummary&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BookSummary, id, userId, title, author, language, createdAt, coverUrl,
                                                progressRatio, rawStart, lastReadAt, status, library, prefs)

struct Book {
  std::string id;
  std::string userId;
  std::string title;
  std::optional<std::string> author;
  std::string language;
  std::string content;  // the whole raw text
  std::string createdAt;
  std::optional<std::string> coverUrl;
  std::optional<std::string> contentHash;
  std::string status;
  std::optional<std::string> isbn;
  std::optional<std::string> isbn13;
  std::optional<std::string> isbnSource;
  std::optional<std::string> publisher;
  std::optional<int> publishedYear;
  std::optional<std::vector<std::string>> subjects;
  bool operator==(const Book&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Book, id, userId, title, author, language, content, createdAt, coverUrl,
                                                contentHash, status, isbn, isbn13, isbnSource, publisher,
                                                publishedYear, subjects)

struct BookProgress {
  std::optional<std::string> anchorText;
  std::optional<int> rawStart;
  bool operator==(const BookProgress&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BookProgress, anchorText, rawStart)

struct BookDetail {
  Book book;
  nlohmann::json toc = nlohmann::json::array();  // table-of-contents entries, as stored
  std::optional<BookProgress> progress;
  bool operator==(const BookDetail&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BookDetail, book, toc, progress)

struct ShelfQuery {
  int page = 1;
  int pageSize = 20;
  std::string sort = "recent";  // "recent", "title" or "progress"
  std::string q;                // sent only when non-empty
  std::optional<std::string> lang;  // sent only when set, non-empty and not "all"
};

struct ShelfPage {
  std::vector<BookSummary> books;
  int total = 0;
  std::vector<LanguageCount> languageCounts;
  bool operator==(const ShelfPage&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ShelfPage, books, total, languageCounts)

// Whether opening a book counts as reading it now (the reader's open does, the metadata
// screen's does not).
enum class Touch { No, Yes };

struct ProgressUpdate {
  std::string bookId;
  std::string anchorText;
  double progress = 0;  // 0..1
  std::optional<int> rawStart;
};

struct MetadataUpdate {
  std::string bookId;
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> language;
  std::optional<std::string> isbn;
};

// A new book from an uploaded file.
struct CreateBookRequest {
  std::string title;
  std::optional<std::string> author;
  std::string language;
  std::string text;  // the raw content
  std::string contentHash;
  nlohmann::json toc = nlohmann::json::array();
  std::optional<std::string> isbn;
  // Only when the file had a cover: its bytes in standard base64, its type and extension.
  std::optional<std::string> cover;
  std::optional<std::string> coverMime;
  std::optional<std::string> coverExt;
};

struct CreatedBook {
  std::string id;
  nlohmann::json book;  // the whole `book` record of the reply
};

namespace books {

// Query in the order page, pageSize, sort, q, lang.
std::string shelfPath(const ShelfQuery& query);
nlohmann::json progressBody(const ProgressUpdate& update);

asio::awaitable<Result<ShelfPage>> loadShelf(HttpClient& http, ShelfQuery query);
asio::awaitable<Result<BookDetail>> loadDetail(HttpClient& http, std::string bookId, Touch touch,
                                               HttpRequestOptions options);
asio::awaitable<Result<BookDetail>> loadDetail(HttpClient& http, std::string bookId, Touch touch);
asio::awaitable<Result<void>> saveProgress(HttpClient& http, ProgressUpdate update);
// The unload-time save: true when queued.
bool saveProgressBeacon(HttpClient& http, const ProgressUpdate& update);
asio::awaitable<Result<void>> rename(HttpClient& http, std::string bookId, std::string title);
asio::awaitable<Result<void>> updateMetadata(HttpClient& http, MetadataUpdate update);
// A refusal's `error` text is for the user (cloudErrorMessage).
asio::awaitable<Result<CreatedBook>> createFromUpload(HttpClient& http, CreateBookRequest request);
asio::awaitable<Result<void>> remove(HttpClient& http, std::string bookId);

}  // namespace books
}  // namespace orlavin::api
