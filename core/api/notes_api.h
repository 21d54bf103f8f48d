#pragma once
// Highlighted passages with notes: per book and across the library.

#include "core/api/wire.h"

namespace orlavin::api {

struct Note {
  std::string id;
  std::string userId;
  std::string bookId;
  int page = 0;
  std::string highlightedText;
  std::string title;
  std::string note;
  std::string color;
  std::optional<int> startOffset;
  std::optional<int> endOffset;
  std::string createdAt;
  std::string updatedAt;
  bool operator==(const Note&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Note, id, userId, bookId, page, highlightedText, title, note, color,
                                                startOffset, endOffset, createdAt, updatedAt)

struct NoteWithBook : Note {
  std::string bookTitle;
  std::string bookLanguage;
  bool operator==(const NoteWithBook&) const = default;
};
void to_json(nlohmann::json& j, const NoteWithBook& n);
void from_json(const nlohmann::json& j, NoteWithBook& n);

struct NotesQuery {
  int page = 1;
  int pageSize = 20;
  std::string time = "all";  // "all", "week", "month", "quarter", "year"
  std::string q;             // sent only when non-empty
  std::string lang = "all";  // sent only when non-empty and not "all"
};

struct NotesPage {
  std::vector<NoteWithBook> notes;
  int total = 0;  // after the filters
  int totalAll = 0;
  std::vector<LanguageCount> languageCounts;
  bool operator==(const NotesPage&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(NotesPage, notes, total, totalAll, languageCounts)

struct NewNote {
  std::string bookId;
  int page = 0;
  std::string highlightedText;
  std::string title;
  std::string note;
  std::string color;
  std::optional<int> startOffset;
  std::optional<int> endOffset;
};

struct NoteUpdate {
  std::string note;
  std::optional<std::string> color;  // sent only when given
  std::optional<std::string> title;  // sent only when given
};

namespace notes {

std::string listAllPath(const NotesQuery& query);
nlohmann::json updateBody(const NoteUpdate& update);

asio::awaitable<Result<std::vector<Note>>> listByBook(HttpClient& http, std::string bookId);
asio::awaitable<Result<NotesPage>> listAll(HttpClient& http, NotesQuery query);
// Not read by any screen: the reply as it came.
asio::awaitable<Result<nlohmann::json>> summary(HttpClient& http);
asio::awaitable<Result<Note>> create(HttpClient& http, NewNote note);
// The same, named by `requestKey` (see kRequestKeyHeader).
asio::awaitable<Result<Note>> create(HttpClient& http, NewNote note, std::string requestKey);
asio::awaitable<Result<Note>> update(HttpClient& http, std::string noteId, NoteUpdate update);
asio::awaitable<Result<void>> deleteById(HttpClient& http, std::string noteId);

}  // namespace notes
}  // namespace orlavin::api
