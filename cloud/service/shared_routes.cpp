// What all users share — the dictionary and the public-domain catalogue — plus the client log
// relay and the update files.

#include <fstream>
#include <regex>

#include <httplib.h>

#include "cloud/service/http.h"
#include "core/log/log_facility.h"

namespace orlavin::cloud {
namespace {

// Used when the query carries no pageSize.
constexpr std::int64_t kDefaultCatalogPageSize = 40;
// The upper bound that queryInteger enforces on pageSize.
constexpr std::int64_t kMaxCatalogPageSize = 100;
// Caps both the whole client-log request body and the message and stack fields read from it.
constexpr std::size_t kMaxClientLogBytes = 32 * 1024;
// Caps each part (message, stack, context) that is written to the log line.
constexpr std::size_t kMaxLoggedMessage = 4000;
// Caps the number of forms in one request, checked before any database work.
constexpr std::size_t kMaxForms = 200;
// The largest update file served: the desktop client accepts archives up to this size too.
constexpr std::uintmax_t kMaxUpdateFileBytes = 512u << 20;

// Percent-encodes everything but the unreserved characters, byte by byte, so UTF-8 text comes out
// as one escape per byte. For example, "a b" becomes "a%20b" and "é" (C3 A9) becomes "%C3%A9".
std::string urlEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, then the low nibble, as upper-case hex digits.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// ---- dictionary ----

const char* const kDictionaryColumns = "e.word, e.pos, e.pos_category, e.base_form, e.meaning, e.verb_table, e.noun_info";

// Column positions follow kDictionaryColumns: 0 word, 1–4 the text fields, 5 the verb table and 6
// the noun info. The last two are stored as JSON text and come back as null when missing or
// unparsable.
Json dictionaryJson(const SqlRow& r) {
  return Json{{"word", r.text(0)},
              {"pos", optJson(r.optText(1))},
              {"posCategory", optJson(r.optText(2))},
              {"baseForm", optJson(r.optText(3))},
              {"meaning", optJson(r.optText(4))},
              {"verbTable", storedJson(r.optText(5))},
              {"nounInfo", storedJson(r.optText(6))}};
}

// Looks the word up by its lower-cased key for one language pair. An entry whose key matches comes
// first; otherwise an appended form leads to its entry.
Result<Reply> lookupEntry(Request& request) {
  std::string word = trimmed(request.query("word"));
  std::string language = request.query("language");
  std::string target = request.query("targetLang");
  if (word.empty() || language.empty() || target.empty())
    return apiError(400, "word, language and targetLang are required");
  auto& db = request.db();
  const std::string key = lowerKey(word);
  ORLAVIN_TRY(auto rows, sql(db, std::string("SELECT ") + kDictionaryColumns +
                                     " FROM dictionary_entries e WHERE e.language = ? AND e.target_lang = ? AND e.word_key = ?",
                             {language, target, key}));
  // The form table is consulted only when no entry matches the word itself.
  if (rows.empty()) {
    // An inflected form appended to an entry finds that entry.
    ORLAVIN_TRY(auto viaForm, sql(db, std::string("SELECT ") + kDictionaryColumns +
                                          " FROM dictionary_forms f JOIN dictionary_entries e ON e.id = f.entry_id "
                                          "WHERE f.language = ? AND f.target_lang = ? AND f.form_key = ? "
                                          "ORDER BY e.updated_at DESC, e.id LIMIT 1",
                                  {language, target, key}));
    rows = std::move(viaForm);
  }
  // No match is reported as a null entry with status 200, not as a 404.
  return Reply::json(Json{{"entry", rows.empty() ? Json(nullptr) : dictionaryJson(rows[0])}});
}

// An empty field of the shared entry takes the written value; a field that has a value keeps
// it, whoever writes (every user reads these entries, so one user cannot rewrite them).
std::string fillEmpty(const char* column) {
  // Builds one SET clause for an upsert; for "pos" it reads "pos = CASE WHEN
  // dictionary_entries.pos IS NULL OR dictionary_entries.pos = '' THEN excluded.pos ELSE
  // dictionary_entries.pos END".
  return std::string(column) + " = CASE WHEN dictionary_entries." + column + " IS NULL OR dictionary_entries." + column +
         " = '' THEN excluded." + column + " ELSE dictionary_entries." + column + " END";
}

// Creates the shared entry for a word or fills its empty fields; the key is (language, target
// language, lower-cased word), so words differing only in case meet in one row.
Result<Reply> upsertEntry(Request& request) {
  ORLAVIN_TRY_VOID(requireRegistered(request));
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::string word = trimmed(in.string("word", 400));
  std::string language = in.string("language", 20);
  std::string target = in.string("targetLang", 20);
  std::optional<std::string> pos = in.optString("pos", 200);
  std::optional<std::string> posCategory = in.optString("posCategory", 100);
  std::optional<std::string> baseForm = in.optString("baseForm", 400);
  std::optional<std::string> meaning = in.optString("meaning", 4000);
  std::optional<std::string> nounInfo = in.optJsonText("nounInfo", 16 * 1024);
  std::optional<std::string> verbTable = in.optJsonText("verbTable", 64 * 1024);
  // finish reports the first field error; a missing required field has already come back as an
  // empty string, which the following check also catches.
  ORLAVIN_TRY_VOID(in.finish());
  // This check is still needed when finish passed, because a word of spaces trims to empty.
  if (word.empty() || language.empty() || target.empty())
    return apiError(400, "word, language and targetLang must not be empty");
  const std::string& author = request.me().id;
  ORLAVIN_TRY(auto stored,
              exec(request.db(),
                   "INSERT INTO dictionary_entries (id, language, target_lang, word_key, word, pos, pos_category, "
                   "base_form, meaning, verb_table, noun_info, updated_at, created_by, updated_by) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                   "ON CONFLICT (language, target_lang, word_key) DO UPDATE SET " +
                       fillEmpty("pos") + ", " + fillEmpty("pos_category") + ", " + fillEmpty("base_form") + ", " +
                       fillEmpty("meaning") + ", " + fillEmpty("verb_table") + ", " + fillEmpty("noun_info") +
                       ", updated_at = excluded.updated_at, updated_by = excluded.updated_by",
                   {newId(), language, target, lowerKey(word), word, sqlText(pos), sqlText(posCategory),
                    sqlText(baseForm), sqlText(meaning), sqlText(verbTable), sqlText(nounInfo), nowIso(), author, author}));
  (void)stored;
  return Reply::ok();
}

// Adds inflected forms to an existing entry so that lookupEntry finds it through them.
Result<Reply> appendForms(Request& request) {
  ORLAVIN_TRY_VOID(requireRegistered(request));
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::string word = trimmed(in.string("word", 400));
  std::string language = in.string("language", 20);
  std::string target = in.string("targetLang", 20);
  ORLAVIN_TRY_VOID(in.finish());
  // forms is read from the raw body, because the reader only handles scalar and JSON-text fields.
  if (!body.contains("forms") || !body["forms"].is_array()) return apiError(400, "forms must be a list of strings");
  const Json& forms = body["forms"];
  if (forms.size() > kMaxForms) return apiError(400, "forms holds too many entries");
  // Every element is checked before anything is written, so a bad element rejects the whole list.
  for (const auto& form : forms)
    if (!form.is_string() || form.get_ref<const std::string&>().size() > 400)
      return apiError(400, "forms must be a list of strings");
  auto& db = request.db();
  ORLAVIN_TRY(auto rows, sql(db, "SELECT id FROM dictionary_entries WHERE language = ? AND target_lang = ? AND word_key = ?",
                             {language, target, lowerKey(word)}));
  // Forms can only be attached to an entry that exists; the word is matched on its lower-cased
  // key.
  if (rows.empty()) return apiError(404, "Dictionary entry not found");
  std::int64_t added = 0;
  for (const auto& form : forms) {
    std::string key = lowerKey(trimmed(form.get<std::string>()));
    // A form that trims to nothing is skipped rather than rejected.
    if (key.empty()) continue;
    ORLAVIN_TRY(auto inserted, exec(db,
                                    "INSERT INTO dictionary_forms (entry_id, language, target_lang, form_key, added_by) "
                                    "VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
                                    {rows[0].text(0), language, target, key, request.me().id}));
    // added sums what each insert returns; an ignored conflict inserts no row.
    added += inserted;
  }
  return Reply::json(Json{{"ok", true}, {"added", added}});
}

// ---- catalogue ----

Result<Reply> searchCatalog(Request& request) {
  // An absent parameter yields no value here, and a present one outside its bounds is a 400.
  ORLAVIN_TRY(auto pageSize, queryInteger(request.query("pageSize"), "pageSize", 1, kMaxCatalogPageSize));
  ORLAVIN_TRY(auto page, queryInteger(request.query("page"), "page", 1, 1'000'000));
  const std::int64_t size = pageSize.value_or(kDefaultCatalogPageSize);
  // With no search text, both queries match every book.
  std::string where = "1 = 1";
  SqlParams params;
  std::string q = trimmed(request.query("q"));
  if (!q.empty()) {
    where = "search_key LIKE ? ESCAPE '\\'";
    params.emplace_back(containsPattern(lowerKey(q)));
  }
  auto& db = request.db();
  // The count runs before the paging values are appended, so params then holds only the search
  // pattern.
  ORLAVIN_TRY(auto total, sql(db, "SELECT COUNT(*) FROM catalog_books WHERE " + where, params));
  params.emplace_back(size);
  // Page numbers start at 1: page 3 of 40 gives OFFSET 80.
  params.emplace_back((page.value_or(1) - 1) * size);
  ORLAVIN_TRY(auto rows, sql(db,
                             "SELECT id, title, author, source, source_id, CASE WHEN text IS NULL THEN 0 ELSE 1 END "
                             "FROM catalog_books WHERE " + where + " ORDER BY search_key, id LIMIT ? OFFSET ?",
                             params));
  Json hits = Json::array();
  for (const auto& r : rows) {
    Json authors = Json::array();
    if (!r.isNull(2)) authors.push_back(Json{{"name", r.text(2)}});
    Json formats = Json::object();
    // A text link is offered only when the row has text (column 5 is 1); the id is percent-encoded
    // because it goes into a query string.
    if (r.integer(5)) formats["txt"] = "/api/v1/library/catalog-bytes?id=" + urlEncode(r.text(0)) + "&format=txt";
    hits.push_back(Json{{"id", r.text(0)},
                        {"title", r.text(1)},
                        {"authors", std::move(authors)},
                        {"formats", std::move(formats)},
                        {"source", r.text(3)},
                        {"sourceId", optJson(r.optText(4))}});
  }
  // The total counts all matches, not only those on this page.
  return Reply::json(Json{{"hits", std::move(hits)}, {"totalHits", total[0].integer(0)}});
}

Result<Reply> catalogBytes(Request& request) {
  std::string format = request.query("format");
  // An empty format is taken as "txt", the only one served.
  if (!format.empty() && format != "txt") return apiError(404, "No text in this format");
  ORLAVIN_TRY(auto rows, sql(request.db(), "SELECT text FROM catalog_books WHERE id = ?", {request.query("id")}));
  // A missing book and a book without text give the same 404.
  if (rows.empty() || rows[0].isNull(0)) return apiError(404, "No text for this book");
  return Reply::bytes(rows[0].text(0), "text/plain; charset=utf-8");
}

// ---- client logs ----

// One line, printable: a client cannot forge extra log lines with line breaks or escapes.
std::string oneLine(std::string_view text, std::size_t max) {
  std::string out;
  for (char c : text.substr(0, std::min(text.size(), max))) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r' || c == '\t') out += ' ';
    else if (u < 0x20 || u == 0x7f) out += '?';
    else out += c;
  }
  if (text.size() > max) out += "…";
  return out;
}

// Values of secret-bearing parameters ("secret=…", "sessionToken": "…") replaced, so a reset
// link or a token quoted in a client's message never reaches our log.
std::string redactSecrets(std::string text) {
  // The first group keeps the parameter name, an optional closing quote, the = or : and an
  // optional opening quote. Only the value up to &, a quote, whitespace, a comma or } is replaced,
  // case-insensitively. So "secret=abc&x=1" becomes "secret=[redacted]&x=1".
  static const std::regex pattern(R"RE(((?:secret|token|sessionToken|password|apiKey)"?\s*[=:]\s*"?)[^&"\s,}]+)RE",
                                  std::regex::icase);
  return std::regex_replace(text, pattern, "$1[redacted]");
}

// An address without its query and fragment: a reset page's address carries the secret there.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

Result<Reply> clientLog(Request& request) {
  // The size is checked before anything else, so an oversized body costs neither a rate-limit
  // count nor a parse.
  if (request.http().body.size() > kMaxClientLogBytes) return apiError(413, "Log record too large");
  const auto& limits = request.config().limits;
  // A non-empty result is the reply to send because the limit was hit. Every request is counted
  // per address, and signed-in requests are also counted per account.
  ORLAVIN_TRY(auto limited, request.limit("client-log", "addr:" + request.clientAddress(), limits.clientLogPerAddress));
  if (limited) return std::move(*limited);
  if (request.user()) {
    ORLAVIN_TRY(auto flooding, request.limit("client-log", "user:" + request.user()->id, limits.clientLogPerAccount));
    if (flooding) return std::move(*flooding);
  }
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::string level = in.string("level", 20);
  // A missing message is logged as an empty one.
  std::string message = in.optString("message", kMaxClientLogBytes).value_or(std::string());
  std::optional<std::string> stack = in.optString("stack", kMaxClientLogBytes);
  std::optional<std::string> url = in.optString("url", 2000);
  ORLAVIN_TRY_VOID(in.finish());
  auto parsed = log::parseLevel(level);
  if (!parsed) return apiError(400, "level must be \"debug\", \"info\", \"warn\" or \"error\"");
  std::string line = "[client-log] user=" + (request.user() ? request.user()->id : std::string("anonymous"));
  // The query and fragment are cut before the address is flattened to one line.
  if (url) line += " url=" + oneLine(withoutQuery(*url), 500);
  line += " " + oneLine(message, kMaxLoggedMessage);
  if (stack) line += " | stack: " + oneLine(*stack, kMaxLoggedMessage);
  if (body.contains("context") && !body["context"].is_null())
    line += " | " + oneLine(body["context"].dump(-1, ' ', false, Json::error_handler_t::replace), kMaxLoggedMessage);
  // Redaction runs on the whole assembled line, so secrets in the address, message, stack or
  // context are all covered.
  log::write(*parsed, redactSecrets(std::move(line)), "client");
  return Reply::noContent();
}

// ---- updates ----

Result<Reply> updateFile(Request& request) {
  const auto& root = request.config().updatesDir;
  if (root.empty()) return apiError(404, "Not found");
  // Only plain names below the updates directory: no "..", no hidden files, no odd characters.
  static const std::regex segment("^[A-Za-z0-9_][A-Za-z0-9._-]*$");
  std::filesystem::path path = root;
  std::string rest = request.pathPart(1);
  std::size_t start = 0;
  // Splits the rest of the path on '/' and checks each piece. An empty rest, a doubled slash or a
  // trailing slash yields an empty piece, which the pattern rejects.
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!std::regex_match(part, segment)) return apiError(404, "Not found");
    path /= part;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::error_code ec;
  // Directories and missing paths end here, before any canonical resolution.
  if (!std::filesystem::is_regular_file(path, ec)) return apiError(404, "Not found");
  // A symbolic link inside the folder must not lead out of it.
  const auto realRoot = std::filesystem::canonical(root, ec);
  if (ec) return apiError(404, "Not found");
  const auto realPath = std::filesystem::canonical(path, ec);
  if (ec) return apiError(404, "Not found");
  const auto inside = realPath.lexically_relative(realRoot);
  // A path that resolves outside the root starts with "..", so it is refused even when the link's
  // name passed the pattern.
  if (inside.empty() || *inside.begin() == "..") return apiError(404, "Not found");
  const auto size = std::filesystem::file_size(realPath, ec);
  // A file over the cap is refused rather than read into memory.
  if (ec || size > kMaxUpdateFileBytes) return apiError(404, "Not found");
  std::ifstream in(realPath, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The type comes from the requested name, not from the name a link resolves to.
  std::string ext = path.extension().string();
  std::string type = ext == ".json" ? "application/json"
                     : ext == ".gz" || ext == ".tgz" ? "application/gzip"
                     : ext == ".sig" || ext == ".minisig" ? "text/plain; charset=utf-8"
                     : ext == ".zip" ? "application/zip"
                                     : "application/octet-stream";
  Reply reply = Reply::bytes(std::move(data), type);
  // Clients must revalidate each time, so a replaced update file is not served stale from a cache.
  reply.headers.emplace_back("Cache-Control", "no-cache");
  return reply;
}

}  // namespace

// Each route gives a method, a path pattern, who may call it, the transaction mode and the
// handler.
void addSharedRoutes(RouteList& routes) {
  routes.push_back({"GET", "/api/v1/dictionary/entries", Access::User, TxMode::Read, lookupEntry});
  routes.push_back({"POST", "/api/v1/dictionary/entries", Access::User, TxMode::Write, upsertEntry});
  routes.push_back({"PATCH", "/api/v1/dictionary/entries/forms", Access::User, TxMode::Write, appendForms});
  routes.push_back({"GET", "/api/v1/books", Access::Public, TxMode::Read, searchCatalog});
  routes.push_back({"GET", "/api/v1/library/catalog-bytes", Access::Public, TxMode::Read, catalogBytes});
  // A write: the rate counters are kept in the database.
  routes.push_back({"POST", "/api/v1/client-logs", Access::OptionalUser, TxMode::Write, clientLog});
  // The captured rest of the path is what updateFile reads as pathPart(1).
  routes.push_back({"GET", "/desktop/(.+)", Access::Public, TxMode::Read, updateFile});
}

}  // namespace orlavin::cloud
