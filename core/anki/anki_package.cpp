/*
 * Builds an Anki deck package: a zip archive holding an SQLite collection named collection.anki2,
 * a JSON "media" map from entry numbers to file names, and one numbered entry per media file.
 * PackageWriter::start makes a scratch directory, creates the collection there and opens one
 * transaction. addMedia writes each file into the scratch directory under its entry number, and
 * addNote inserts a note and one card per template inside a savepoint. finish writes the single
 * col row, commits, closes the database and zips everything to the destination. State owns the
 * database and the scratch directory, and its destructor removes both whether or not finish
 * succeeded.
 */
#include "core/anki/anki_package.h"

#include <glib.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <zip.h>

#include <fstream>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "core/store/sqlite_runner.h"

namespace orlavin::anki {

namespace {

// Written to col.ver in writeCollectionRow.
constexpr int kSchemaVersion = 11;
constexpr std::int64_t kDefaultDeckId = 1;  // every collection has it; the notes do not use it
// The only options group written; deckOptionsJson carries this id and each deck's "conf" refers to
// it.
constexpr std::int64_t kDeckOptionsId = 1;
// Separates a note's field values inside the flds column.
constexpr char kFieldSeparator = '\x1f';

// The tables and indexes of a version 11 collection.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE col (
  id integer PRIMARY KEY, crt integer NOT NULL, mod integer NOT NULL, scm integer NOT NULL,
  ver integer NOT NULL, dty integer NOT NULL, usn integer NOT NULL, ls integer NOT NULL,
  conf text NOT NULL, models text NOT NULL, decks text NOT NULL, dconf text NOT NULL, tags text NOT NULL);
CREATE TABLE notes (
  id integer PRIMARY KEY, guid text NOT NULL, mid integer NOT NULL, mod integer NOT NULL,
  usn integer NOT NULL, tags text NOT NULL, flds text NOT NULL, sfld integer NOT NULL,
  csum integer NOT NULL, flags integer NOT NULL, data text NOT NULL);
CREATE TABLE cards (
  id integer PRIMARY KEY, nid integer NOT NULL, did integer NOT NULL, ord integer NOT NULL,
  mod integer NOT NULL, usn integer NOT NULL, type integer NOT NULL, queue integer NOT NULL,
  due integer NOT NULL, ivl integer NOT NULL, factor integer NOT NULL, reps integer NOT NULL,
  lapses integer NOT NULL, left integer NOT NULL, odue integer NOT NULL, odid integer NOT NULL,
  flags integer NOT NULL, data text NOT NULL);
CREATE TABLE revlog (
  id integer PRIMARY KEY, cid integer NOT NULL, usn integer NOT NULL, ease integer NOT NULL,
  ivl integer NOT NULL, lastIvl integer NOT NULL, factor integer NOT NULL, time integer NOT NULL,
  type integer NOT NULL);
CREATE TABLE graves (usn integer NOT NULL, oid integer NOT NULL, type integer NOT NULL);
CREATE INDEX ix_notes_usn ON notes (usn);
CREATE INDEX ix_cards_usn ON cards (usn);
CREATE INDEX ix_revlog_usn ON revlog (usn);
CREATE INDEX ix_cards_nid ON cards (nid);
CREATE INDEX ix_cards_sched ON cards (did, queue, due);
CREATE INDEX ix_revlog_cid ON revlog (cid);
CREATE INDEX ix_notes_csum ON notes (csum);
)sql";

// The preamble and closing of the formulas Anki typesets; the note type carries them although
// our fields hold no formula.
constexpr std::string_view kLatexPre =
    "\\documentclass[12pt]{article}\n\\special{papersize=3in,5in}\n\\usepackage[utf8]{inputenc}\n"
    "\\usepackage{amssymb,amsmath}\n\\pagestyle{empty}\n\\setlength{\\parindent}{0in}\n\\begin{document}\n";
constexpr std::string_view kLatexPost = "\\end{document}";

// Returns the lowercase hex digest that GLib computes; the GLib-allocated string is copied before
// g_free, so the caller holds only a std::string.
std::string hexDigest(GChecksumType type, std::string_view bytes) {
  gchar* digest = g_compute_checksum_for_data(type, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string hex(digest);
  g_free(digest);
  return hex;
}

// The fields a template shows: every {{Field}} reference, sections and their ends left out
// ({{#Field}} only tests the field), filters ({{text:Field}}) read through.
std::vector<int> fieldsShown(const std::string& html, const std::vector<std::string>& fields) {
  // Captures the text between double braces, stopping at the first '}'.
  static const std::regex reference(R"(\{\{([^}]+)\}\})");
  std::set<int> shown;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), reference); it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[1].str();
    // For example, {{#Back}}, {{^Back}} and {{/Back}} add nothing, while {{Back}} does.
    if (name.empty() || name[0] == '#' || name[0] == '^' || name[0] == '/') continue;
    // Only the part after the last colon is the field name, so {{text:Back}} resolves to Back and
    // a:b:Front resolves to Front.
    if (auto colon = name.rfind(':'); colon != std::string::npos) name = name.substr(colon + 1);
    // Records every field whose name matches exactly; a reference that names no field adds
    // nothing.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i] == name) shown.insert(static_cast<int>(i));
    }
  }
  // The set makes the result sorted and free of duplicates, so {{Front}} shown twice yields index
  // 0 once.
  return {shown.begin(), shown.end()};
}

// Describes the note type in the shape of the col row's models map: fields and templates are
// numbered by position, `deckId` is the type's deck, and `nowS` is its modification time.
nlohmann::json noteTypeJson(const NoteType& type, std::int64_t deckId, std::int64_t nowS) {
  nlohmann::json fields = nlohmann::json::array();
  for (std::size_t i = 0; i < type.fields.size(); ++i) {
    fields.push_back({{"name", type.fields[i]}, {"ord", i}, {"sticky", false}, {"rtl", false},
                      {"font", "Arial"}, {"size", 20}, {"media", nlohmann::json::array()}});
  }
  nlohmann::json templates = nlohmann::json::array();
  // Which fields a card needs to exist: any of those its question shows.
  nlohmann::json required = nlohmann::json::array();
  for (std::size_t i = 0; i < type.templates.size(); ++i) {
    const auto& t = type.templates[i];
    templates.push_back({{"name", t.name}, {"ord", i}, {"qfmt", t.front}, {"afmt", t.back},
                         {"did", nullptr}, {"bqfmt", ""}, {"bafmt", ""}});
    // Each entry is [template index, "any", shown field indexes]. A first template whose front
    // shows fields 0 and 2 gives [0, "any", [0, 2]].
    required.push_back({i, "any", fieldsShown(t.front, type.fields)});
  }
  return {{"id", type.id},
          {"name", type.name},
          {"type", 0},  // standard, not cloze
          {"mod", nowS},
          {"usn", -1},
          {"sortf", 0},
          {"did", deckId},
          {"tmpls", templates},
          {"flds", fields},
          {"css", type.css},
          {"latexPre", std::string(kLatexPre)},
          {"latexPost", std::string(kLatexPost)},
          {"latexsvg", false},
          {"req", required},
          {"tags", nlohmann::json::array()},
          {"vers", nlohmann::json::array()}};
}

// Both decks in the col row take this shape and point at the same options group; each "today"
// counter starts as [0, 0].
nlohmann::json deckJson(std::int64_t id, const std::string& name, const std::string& description, std::int64_t nowS) {
  const auto today = nlohmann::json::array({0, 0});
  return {{"id", id},          {"name", name},         {"desc", description}, {"mod", nowS},
          {"usn", -1},         {"collapsed", false},   {"browserCollapsed", false},
          {"newToday", today}, {"revToday", today},    {"lrnToday", today},   {"timeToday", today},
          {"dyn", 0},          {"conf", kDeckOptionsId}, {"extendNew", 0},    {"extendRev", 0}};
}

// The options group every collection starts with (20 new cards a day, 200 reviews); the decks
// refer to it.
nlohmann::json deckOptionsJson() {
  return {{"id", kDeckOptionsId},
          {"name", "Default"},
          {"mod", 0},
          {"usn", 0},
          {"maxTaken", 60},
          {"autoplay", true},
          {"timer", 0},
          {"replayq", true},
          {"dyn", false},
          {"new", {{"bury", false}, {"delays", {1, 10}}, {"initialFactor", 2500}, {"ints", {1, 4, 0}}, {"order", 1},
                   {"perDay", 20}, {"separate", true}}},
          {"lapse", {{"delays", {10}}, {"leechAction", 1}, {"leechFails", 8}, {"minInt", 1}, {"mult", 0}}},
          {"rev", {{"bury", false}, {"ease4", 1.3}, {"fuzz", 0.05}, {"ivlFct", 1}, {"maxIvl", 36500}, {"minSpace", 1},
                   {"perDay", 200}, {"hardFactor", 1.2}}}};
}

// Pads with a space on both ends: {"a", "b"} becomes " a b ", and no tags give "".
std::string joinTags(const std::vector<std::string>& tags) {
  if (tags.empty()) return "";
  std::string out = " ";
  for (const auto& tag : tags) out += tag + " ";
  return out;
}

// Accepts only a single file-name component: not empty, not "." or "..", and with no slash,
// backslash or NUL.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Only meaningful while the archive is open; finish's fail lambda calls it before zip_discard.
std::string zipErrorText(zip_t* archive) { return zip_strerror(archive); }

}  // namespace

// Maps a key to a fixed id in [2^40, 2^52). The first 16 hex digits of its SHA-256 form a 64-bit
// number, which is reduced modulo the range width and then offset by 2^40. The same key always
// gives the same id, but different keys may share one.
std::int64_t stableId(std::string_view key) {
  constexpr std::uint64_t kLow = std::uint64_t{1} << 40;
  constexpr std::uint64_t kHigh = std::uint64_t{1} << 52;
  // 16 hex digits are exactly 64 bits, so std::stoull cannot overflow here.
  const std::string hex = hexDigest(G_CHECKSUM_SHA256, key).substr(0, 16);
  const std::uint64_t hash = std::stoull(hex, nullptr, 16);
  return static_cast<std::int64_t>(kLow + hash % (kHigh - kLow));
}

// The first 20 hex digits of the key's SHA-256, so the same key always gives the same guid.
std::string stableGuid(std::string_view key) { return hexDigest(G_CHECKSUM_SHA256, key).substr(0, 20); }

// Works in two passes. The first drops everything from each '<' through the next '>'. The second
// replaces six entity references. Replaced text is appended to the output and never scanned again,
// so "&amp;lt;" becomes "&lt;", not "<".
std::string plainFieldText(std::string_view html) {
  std::string text;
  text.reserve(html.size());
  bool inTag = false;
  for (char c : html) {
    if (inTag) {
      if (c == '>') inTag = false;
    } else if (c == '<') {
      inTag = true;
    } else {
      text.push_back(c);
    }
  }
  static constexpr std::pair<std::string_view, std::string_view> kReferences[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    // Each candidate is compared against the text starting at i; substr shortens near the end, so
    // a truncated "&am" simply fails to match.
    if (text[i] == '&') {
      for (const auto& [reference, character] : kReferences) {
        if (std::string_view(text).substr(i, reference.size()) == reference) {
          out += character;
          i += reference.size();
          replaced = true;
          break;
        }
      }
    }
    // Any '&' that does not begin one of the six references is copied unchanged.
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

// Takes the first 8 hex digits of the SHA-1 of the field's plain text, a value below 2^32 that
// fits std::stoll, and writes it to csum.
std::int64_t fieldChecksum(std::string_view html) {
  return std::stoll(hexDigest(G_CHECKSUM_SHA1, plainFieldText(html)).substr(0, 8), nullptr, 16);
}

struct PackageWriter::State {
  NoteType noteType;
  Deck deck;
  std::int64_t nowMs = 0;
  std::filesystem::path scratch;
  sqlite3* db = nullptr;
  std::unique_ptr<SqliteRunner> runner;
  // The index is the entry number, and the scratch file holding the bytes is named by that number.
  std::vector<std::string> media;  // names, by entry number
  // Reserves names so a second file with the same name is refused.
  std::set<std::string> mediaNames;
  // Every card of a note gets the current value as its due; the value goes up by one for each
  // committed note and is written to conf as nextPos.
  std::int64_t nextPosition = 1;   // the order new cards are shown in
  bool finished = false;

  // Integer division truncates, so 12345 ms gives 12 s.
  std::int64_t nowS() const { return nowMs / 1000; }

  // The runner is destroyed before the connection it was built with is closed. db is nulled so a
  // second call closes nothing.
  void closeDatabase() {
    runner.reset();
    if (db) sqlite3_close(db);
    db = nullptr;
  }

  // Runs on every exit path, including a start that failed after the directory was made, so the
  // scratch directory and its files are removed; removal errors are ignored.
  ~State() {
    closeDatabase();
    if (!scratch.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(scratch, ec);
    }
  }

  // Called only from finish, so conf records the final nextPosition and the modification times use
  // nowMs.
  Result<void> writeCollectionRow() {
    const std::int64_t nowS = this->nowS();
    nlohmann::json models = nlohmann::json::object();
    models[std::to_string(noteType.id)] = noteTypeJson(noteType, deck.id, nowS);
    nlohmann::json decks = nlohmann::json::object();
    decks[std::to_string(kDefaultDeckId)] = deckJson(kDefaultDeckId, "Default", "", nowS);
    decks[std::to_string(deck.id)] = deckJson(deck.id, deck.name, deck.description, nowS);
    nlohmann::json options = nlohmann::json::object();
    options[std::to_string(kDeckOptionsId)] = deckOptionsJson();
    const nlohmann::json conf = {{"activeDecks", {deck.id}}, {"curDeck", deck.id},       {"newSpread", 0},
                                 {"collapseTime", 1200},     {"timeLim", 0},             {"estTimes", true},
                                 {"dueCounts", true},        {"curModel", std::to_string(noteType.id)},
                                 {"nextPos", nextPosition},  {"sortType", "noteFld"},    {"sortBackwards", false},
                                 {"addToCur", true}};
    // Rounds down to a multiple of 86400 seconds, so 90000 gives 86400.
    const std::int64_t dayStart = nowS - nowS % 86400;
    return runner->run(
        "INSERT INTO col (id, crt, mod, scm, ver, dty, usn, ls, conf, models, decks, dconf, tags) "
        "VALUES (1, ?, ?, ?, ?, 0, 0, 0, ?, ?, ?, ?, '{}')",
        {dayStart, nowMs, nowMs, std::int64_t{kSchemaVersion}, conf.dump(), models.dump(), decks.dump(), options.dump()});
  }
};

PackageWriter::PackageWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
PackageWriter::~PackageWriter() = default;

// Refuses a note type with no fields or no templates before anything is created.
Result<std::unique_ptr<PackageWriter>> PackageWriter::start(NoteType noteType, Deck deck, std::int64_t nowMs) {
  if (noteType.fields.empty() || noteType.templates.empty()) {
    return Error::of(ErrorCode::InvalidArgument, "a note type needs fields and a card template");
  }
  auto state = std::make_unique<State>();
  state->noteType = std::move(noteType);
  state->deck = std::move(deck);
  state->nowMs = nowMs;
  std::error_code ec;
  // mkdtemp replaces the trailing XXXXXX in place, so `pattern` becomes the path of the directory
  // it created.
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "orlavin-deck-XXXXXX").string();
  if (ec || !::mkdtemp(pattern.data())) {
    return Error::of(ErrorCode::Unavailable, "no scratch directory for the deck can be made");
  }
  // Set before the database is opened, so State's destructor removes the directory after any later
  // failure.
  state->scratch = pattern;
  const std::string collection = (state->scratch / "collection.anki2").string();
  if (sqlite3_open_v2(collection.c_str(), &state->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite may return a handle even when opening fails; its message is used, and State's
    // destructor closes the handle.
    std::string message = state->db ? sqlite3_errmsg(state->db) : "out of memory";
    return Error::of(ErrorCode::Unavailable, "the deck's collection cannot be made: " + message);
  }
  state->runner = std::make_unique<SqliteRunner>(state->db);
  // A scratch file: the journal only has to allow the rollback of a failed note.
  ORLAVIN_TRY_VOID(state->runner->exec("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF"));
  ORLAVIN_TRY_VOID(state->runner->exec(kSchema));
  // A single transaction spans all notes until finish commits it; each note uses a savepoint
  // inside it.
  ORLAVIN_TRY_VOID(state->runner->exec("BEGIN"));
  return std::unique_ptr<PackageWriter>(new PackageWriter(std::move(state)));
}

// Checks and reserves the name before writing. The bytes go to a scratch file named by the entry
// number, so the caller's name is never used as a path.
Result<void> PackageWriter::addMedia(const std::string& name, std::string_view bytes) {
  auto& s = *state_;
  if (s.finished) return Error::of(ErrorCode::Internal, "the package is already written");
  if (!isPlainFileName(name)) return Error::of(ErrorCode::InvalidArgument, "a media file needs a plain name: " + name);
  if (!s.mediaNames.insert(name).second) return Error::of(ErrorCode::InvalidArgument, "two media files named " + name);
  // The entry number is media.size() before push_back: the first file is 0 and the second is 1.
  const auto path = s.scratch / std::to_string(s.media.size());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close, so a failed flush is also caught. The name is then released so the same
  // name can be tried again.
  if (!out) {
    s.mediaNames.erase(name);
    return Error::of(ErrorCode::Unavailable, "the media file " + name + " cannot be written");
  }
  s.media.push_back(name);
  return success();
}

// Checks the note's shape, joins its fields, then inserts the note and its cards under a
// savepoint.
Result<void> PackageWriter::addNote(const Note& note) {
  auto& s = *state_;
  if (s.finished) return Error::of(ErrorCode::Internal, "the package is already written");
  if (note.fields.size() != s.noteType.fields.size()) {
    return Error::of(ErrorCode::InvalidArgument, "a note of " + s.noteType.name + " has " +
                                                     std::to_string(s.noteType.fields.size()) + " fields");
  }
  if (note.cardIds.size() != s.noteType.templates.size()) {
    return Error::of(ErrorCode::InvalidArgument, "a note needs one card per template");
  }
  // Fields are joined with kFieldSeparator between them and none at either end.
  std::string fields;
  for (std::size_t i = 0; i < note.fields.size(); ++i) {
    if (i > 0) fields.push_back(kFieldSeparator);
    fields += note.fields[i];
  }
  const std::int64_t nowS = s.nowS();
  // Both the note and its cards, or neither.
  ORLAVIN_TRY_VOID(s.runner->exec("SAVEPOINT note"));
  auto inserted = [&]() -> Result<void> {
    ORLAVIN_TRY_VOID(s.runner->run(
        "INSERT INTO notes (id, guid, mid, mod, usn, tags, flds, sfld, csum, flags, data) "
        "VALUES (?, ?, ?, ?, -1, ?, ?, ?, ?, 0, '')",
        {note.id, note.guid, s.noteType.id, nowS, joinTags(note.tags), fields, plainFieldText(note.fields[0]),
         fieldChecksum(note.fields[0])}));
    // A card's ord is its template index, so cardIds[ord] belongs to template ord. All cards of
    // one note share the same due, nextPosition.
    for (std::size_t ord = 0; ord < note.cardIds.size(); ++ord) {
      ORLAVIN_TRY_VOID(s.runner->run(
          "INSERT INTO cards (id, nid, did, ord, mod, usn, type, queue, due, ivl, factor, reps, lapses, left, "
          "odue, odid, flags, data) VALUES (?, ?, ?, ?, ?, -1, 0, 0, ?, 0, 0, 0, 0, 0, 0, 0, 0, '')",
          {note.cardIds[ord], note.id, s.deck.id, static_cast<std::int64_t>(ord), nowS, s.nextPosition}));
    }
    return success();
  }();
  // Rolling back to the savepoint and releasing it undoes only this note and keeps the outer
  // transaction open for later notes. The rollback's own result is ignored so that the insert's
  // error is the one returned.
  if (!inserted.ok()) {
    (void)s.runner->exec("ROLLBACK TO note; RELEASE note");
    return inserted;
  }
  ORLAVIN_TRY_VOID(s.runner->exec("RELEASE note"));
  // Advanced only after a note is committed, so a refused note leaves no gap in the order.
  ++s.nextPosition;
  return success();
}

Result<void> PackageWriter::finish(const std::filesystem::path& destination, std::stop_token stop) {
  auto& s = *state_;
  if (s.finished) return Error::of(ErrorCode::Internal, "the package is already written");
  // Marked before any step that can fail, so a failed finish cannot be repeated and every later
  // addMedia or addNote fails with Internal.
  s.finished = true;
  ORLAVIN_TRY_VOID(s.writeCollectionRow());
  ORLAVIN_TRY_VOID(s.runner->exec("COMMIT"));
  // Closed before zipping, so collection.anki2 is read from disk with no connection open.
  s.closeDatabase();

  nlohmann::json mediaMap = nlohmann::json::object();
  // Keys are entry numbers as strings and match the archive entry names of the media files.
  for (std::size_t i = 0; i < s.media.size(); ++i) mediaMap[std::to_string(i)] = s.media[i];
  const std::string mediaText = mediaMap.dump();

  int code = 0;
  // ZIP_TRUNCATE replaces any existing file at the destination.
  zip_t* archive = zip_open(destination.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Error::of(ErrorCode::Unavailable, "the deck cannot be written: " + message);
  }
  // Every failure after opening discards the archive, so nothing is written to the destination.
  auto fail = [archive](const std::string& what) -> Result<void> {
    std::string message = what + ": " + zipErrorText(archive);
    zip_discard(archive);
    return Error::of(ErrorCode::Unavailable, "the deck cannot be written: " + message);
  };
  // Deflated at `level` (0: libzip's default).
  auto addFile = [archive](const std::string& name, const std::filesystem::path& path, zip_uint32_t level) {
    zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
    if (!source) return false;
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    // Compression is set per entry; the lambda returns true only if that last call succeeds.
    return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, level) == 0;
  };
  if (!addFile("collection.anki2", s.scratch / "collection.anki2", 0)) return fail("collection.anki2");
  // freep 0 tells libzip not to free mediaText's buffer when it is done with it.
  zip_source_t* mediaSource = zip_source_buffer(archive, mediaText.data(), mediaText.size(), 0);
  if (!mediaSource) return fail("media");
  // When adding fails the source is still ours to free; on success the archive owns it.
  if (zip_file_add(archive, "media", mediaSource, ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(mediaSource);
    return fail("media");
  }
  // Sound shrinks little whatever the effort: the fastest level keeps nearly all of it (5 000
  // spoken words: 96 MB either way, in less time than the default level takes).
  constexpr zip_uint32_t kMediaLevel = 1;
  // Entries are named 0, 1, … by position, matching the scratch files and the media map keys.
  for (std::size_t i = 0; i < s.media.size(); ++i) {
    const std::string entry = std::to_string(i);
    // The error names the caller's file name, not the entry number.
    if (!addFile(entry, s.scratch / entry, kMediaLevel)) return fail(s.media[i]);
  }
  // Packing a large deck takes a while: a stop request ends it, and the temporary file goes.
  zip_register_cancel_callback_with_state(
      archive, [](zip_t*, void* token) -> int { return static_cast<std::stop_token*>(token)->stop_requested() ? 1 : 0; },
      nullptr, &stop);
  // The sources are read here, while `mediaText` and the scratch files still exist.
  if (zip_close(archive) != 0) return fail("writing the archive");
  // Reached only when zip_close has written the archive; the scratch files remain until State is
  // destroyed.
  return success();
}

}  // namespace orlavin::anki
