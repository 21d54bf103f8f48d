/*
 * Wraps the cloud's note endpoints as coroutines and gives NoteWithBook its JSON conversion. The
 * path and body builders, listAllPath and updateBody, are separate functions, so query and body
 * shapes can be checked without a request. Each coroutine issues one request and returns a failed
 * reply's error unchanged. Otherwise it decodes either the whole reply or one named field, "notes"
 * or "note". create without a key forwards to the keyed overload with an empty key.
 */
#include "core/api/notes_api.h"

namespace orlavin::api {

// Writes the base Note fields first, then adds the two book fields to the same object.
void to_json(nlohmann::json& j, const NoteWithBook& n) {
  to_json(j, static_cast<const Note&>(n));
  j["bookTitle"] = n.bookTitle;
  j["bookLanguage"] = n.bookLanguage;
}

// Note's own from_json fills the base fields; a missing bookTitle or bookLanguage becomes an empty
// string rather than an error.
void from_json(const nlohmann::json& j, NoteWithBook& n) {
  from_json(j, static_cast<Note&>(n));
  n.bookTitle = j.value("bookTitle", std::string());
  n.bookLanguage = j.value("bookLanguage", std::string());
}

namespace notes {

std::string listAllPath(const NotesQuery& query) {
  net::FormQuery q;
  // page, pageSize and time are always sent, so a default query gives page 1, pageSize 20, time
  // "all", and no q or lang.
  q.add("page", std::to_string(query.page)).add("pageSize", std::to_string(query.pageSize)).add("time", query.time);
  if (!query.q.empty()) q.add("q", query.q);
  // "all" means no language filter, so it is left out like an empty value.
  if (!query.lang.empty() && query.lang != "all") q.add("lang", query.lang);
  return q.appendTo("/api/v1/notes");
}

nlohmann::json updateBody(const NoteUpdate& update) {
  // note is always sent, even when empty; an absent color or title leaves that key out entirely.
  nlohmann::json body{{"note", update.note}};
  if (update.color) body["color"] = *update.color;
  if (update.title) body["title"] = *update.title;
  return body;
}

asio::awaitable<Result<std::vector<Note>>> listByBook(HttpClient& http, std::string bookId) {
  const std::string path = "/api/v1/books/" + segment(bookId) + "/notes";
  auto request = http.get(path);
  auto reply = co_await std::move(request);
  if (!reply) co_return reply.takeError();
  co_return decodeField<std::vector<Note>>(*reply, "notes", path);
}

asio::awaitable<Result<NotesPage>> listAll(HttpClient& http, NotesQuery query) {
  const std::string path = listAllPath(query);
  auto request = http.get(path);
  auto reply = co_await std::move(request);
  if (!reply) co_return reply.takeError();
  co_return decode<NotesPage>(*reply, path);
}

asio::awaitable<Result<nlohmann::json>> summary(HttpClient& http) {
  auto request = http.get(std::string("/api/v1/notes/summary"));
  // The reply is handed back undecoded.
  co_return co_await std::move(request);
}

asio::awaitable<Result<Note>> create(HttpClient& http, NewNote note) {
  // With an empty key, requestKeyOptions adds no header.
  auto op = create(http, std::move(note), std::string());
  co_return co_await std::move(op);
}

asio::awaitable<Result<Note>> create(HttpClient& http, NewNote note, std::string requestKey) {
  nlohmann::json body{{"bookId", note.bookId},
                      {"page", note.page},
                      {"highlightedText", note.highlightedText},
                      {"title", note.title},
                      {"note", note.note},
                      {"color", note.color},
                      {"startOffset", note.startOffset},
                      {"endOffset", note.endOffset}};
  std::optional<nlohmann::json> sent = std::move(body);
  // The options carry the request-key header only when requestKey is non-empty.
  auto send = http.post(std::string("/api/v1/notes"), std::move(sent), requestKeyOptions(requestKey));
  auto reply = co_await std::move(send);
  if (!reply) co_return reply.takeError();
  co_return decodeField<Note>(*reply, "note", "/api/v1/notes");
}

asio::awaitable<Result<Note>> update(HttpClient& http, std::string noteId, NoteUpdate update) {
  const std::string path = "/api/v1/notes/" + segment(noteId);
  auto request = http.put(path, updateBody(update));
  auto reply = co_await std::move(request);
  if (!reply) co_return reply.takeError();
  co_return decodeField<Note>(*reply, "note", path);
}

asio::awaitable<Result<void>> deleteById(HttpClient& http, std::string noteId) {
  auto request = http.del("/api/v1/notes/" + segment(noteId));
  co_return ignoreReply(co_await std::move(request));
}

}  // namespace notes
}  // namespace orlavin::api
