/*
 * Supports reading notes. It validates create payloads and gives edit defaults; places notes on
 * pages and splits a paragraph into noted and plain segments; groups notes by local day or by
 * table-of-contents chapter; formats the share card; and wraps the notes repository's calls with
 * warning logs. Timestamps arrive as ISO-8601 strings, which parseIsoMillis turns into epoch
 * milliseconds. ICU calendars and formatters then turn those into local days in a named time zone,
 * or in the default zone when the name is empty. Within every group, notes are ordered by last
 * change, newest first, and notes whose dates cannot be read come last.
 */
#include "core/study/note_ops.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <iterator>
#include <map>
#include <memory>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/text/text_chars.h"

namespace orlavin::study {

namespace {

// An error without a status logs as 0.
int statusOf(const Error& error) { return error.status ? static_cast<int>(*error.status) : 0; }

std::unique_ptr<icu::TimeZone> zoneOf(std::string_view timeZone) {
  // An empty zone name means the process's default time zone.
  if (timeZone.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
  return std::unique_ptr<icu::TimeZone>(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
}

struct CivilDay {
  int year = 0;
  int month = 0;  // 1…12
  int day = 0;
};

std::optional<CivilDay> localDay(std::int64_t millis, const icu::TimeZone& zone) {
  UErrorCode status = U_ZERO_ERROR;
  // A root-locale calendar, so day fields do not depend on the user's locale.
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return std::nullopt;
  calendar->setTime(static_cast<UDate>(millis), status);
  CivilDay out;
  // UCAL_MONTH counts from 0, hence the + 1. A failure in any get leaves status failed, and the
  // whole result is then dropped.
  out.year = calendar->get(UCAL_EXTENDED_YEAR, status);
  out.month = calendar->get(UCAL_MONTH, status) + 1;
  out.day = calendar->get(UCAL_DATE, status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

// Pads 0 through 9 to two digits. fourDigits pads non-negative years to four ("987" becomes
// "0987") and leaves negative or longer numbers as they are.
std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string fourDigits(int n) {
  std::string s = std::to_string(n);
  return n >= 0 && s.size() < 4 ? std::string(4 - s.size(), '0') + s : s;
}

// The note's last change, for "changed last first".
std::int64_t changedAt(const Note& note) {
  // The update time when there is one, else the creation time.
  const std::string& when = note.updatedAt.empty() ? note.createdAt : note.updatedAt;
  // An unreadable time becomes the smallest value, so such notes sort last in the descending order
  // below.
  return parseIsoMillis(when).value_or(INT64_MIN);
}

void sortChangedLastFirst(std::vector<Note>& notes) {
  // Stable, so notes changed at the same moment keep their input order.
  std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return changedAt(a) > changedAt(b); });
}

// Letters plus every mark category, so combining accents stay inside a run of letters.
bool isLetterOrMark(UChar32 c) { return u_isalpha(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

}  // namespace

// ---- colours -------------------------------------------------------------------------------

std::string resolveNoteColor(std::string_view color) {
  // A preset key becomes its value; any other string, such as a literal colour, passes through
  // unchanged.
  for (const auto& preset : kPresetNoteColors) {
    if (preset.key == color) return std::string(preset.value);
  }
  return std::string(color);
}

namespace {

// The note's own fields, shared by the note and the note with its book.
template <class Out>
Out noteFields(const Note& n) {
  // Works for any output type with these fields. Optional offsets are copied only when present,
  // and otherwise keep the output's default.
  Out out;
  out.id = n.id;
  out.userId = n.userId;
  out.bookId = n.bookId;
  out.page = n.page;
  out.highlightedText = n.highlightedText;
  out.title = n.title;
  out.note = n.note;
  out.color = n.color;
  if (n.startOffset) out.startOffset = *n.startOffset;
  if (n.endOffset) out.endOffset = *n.endOffset;
  out.createdAt = n.createdAt;
  out.updatedAt = n.updatedAt;
  return out;
}

}  // namespace

bridge::ReadingNote toBridgeNote(const Note& n) { return noteFields<bridge::ReadingNote>(n); }

bridge::NoteWithBook toBridgeNoteWithBook(const api::NoteWithBook& n) {
  auto out = noteFields<bridge::NoteWithBook>(n);
  out.bookTitle = n.bookTitle;
  out.bookLanguage = n.bookLanguage;
  return out;
}

// ---- making and editing --------------------------------------------------------------------

Result<api::NewNote> buildNotePayload(std::string bookId, int page, NoteDraft draft) {
  // A range needs both ends or neither; only one of them is rejected.
  if (draft.rawStart.has_value() != draft.rawEnd.has_value()) {
    return Error::of(ErrorCode::InvalidArgument, "a note's range needs both its start and its end");
  }
  // The start must be at least 0, and the end at least the start, so an empty range (equal ends)
  // is allowed. Example: start 10 and end 5 are rejected.
  if (draft.rawStart && (*draft.rawStart < 0 || *draft.rawEnd < *draft.rawStart)) {
    return Error::of(ErrorCode::InvalidArgument, "a note's range must not end before it starts");
  }
  api::NewNote body;
  body.bookId = std::move(bookId);
  body.page = page;
  body.highlightedText = std::move(draft.highlightedText);
  body.title = std::move(draft.title);
  body.note = std::move(draft.note);
  // An empty colour becomes the default colour.
  body.color = draft.color.empty() ? std::string(kDefaultNoteColor) : std::move(draft.color);
  body.startOffset = draft.rawStart;
  body.endOffset = draft.rawEnd;
  return body;
}

NoteEditDefaults getNoteEditDefaults(const Note* note) {
  // Without a note, the dialog starts with an empty title and text and the default colour.
  if (!note) return {"", "", std::string(kDefaultNoteColor)};
  return {note->title, note->note, note->color.empty() ? std::string(kDefaultNoteColor) : note->color};
}

bool canSaveNote(std::string_view title, std::string_view text) {
  // Saving needs a non-blank title or a non-blank text; both blank gives false.
  return !text::isBlank(text::fromUtf8(title)) || !text::isBlank(text::fromUtf8(text));
}

// ---- the reader ----------------------------------------------------------------------------

std::optional<int> resolveNotePage(const Note& note, const layout::PageIndex* index) {
  // Unlike bookmarks there is no fallback to the stored page here: nothing comes back without an
  // offset or a ready index.
  if (!note.startOffset || !index || index->pages.empty()) return std::nullopt;
  return layout::pageByRawOffset(*index, *note.startOffset);
}

std::vector<Note> filterNotesForPage(std::span<const Note> notes, const layout::PageIndex& index, int pageNumber) {
  std::vector<Note> out;
  for (const auto& note : notes) {
    // A note with an offset is placed by the offset in this index; one without is placed on its
    // stored page.
    const int page = note.startOffset ? layout::pageByRawOffset(index, *note.startOffset) : note.page;
    if (page == pageNumber) out.push_back(note);
  }
  return out;
}

// The segments cover [0, length) in order without overlap. A segment's note is an index into
// `notes`, and parts under no note carry none.
std::vector<NoteSpan> buildNoteSegments(std::u16string_view paragraph, int paragraphStart, const layout::Page* page,
                                        std::span<const Note> notes) {
  const int length = static_cast<int>(paragraph.size());
  std::vector<NoteSpan> out;
  // An empty paragraph yields no segments at all.
  if (length == 0) return out;
  std::vector<NoteSpan> matches;
  // Without a page no note can be placed, so the result is a single plain segment.
  if (page) {
    for (std::size_t i = 0; i < notes.size(); ++i) {
      const Note& note = notes[i];
      if (!note.startOffset || !note.endOffset) continue;
      // This skips notes wholly outside the page's raw range, treating both ranges as half-open.
      if (*note.startOffset >= page->rawEnd || *note.endOffset <= page->rawStart) continue;
      const int from = layout::pageRawToDisplay(*page, *note.startOffset);
      const int to = layout::pageRawToDisplay(*page, *note.endOffset);
      // Raw offsets become page display offsets, which are clipped to the paragraph and made
      // relative to it. Example: a paragraph at display 100 of length 50, with a note mapped to
      // 90…120, gives the segment 0…20.
      const int start = std::max(from, paragraphStart) - paragraphStart;
      const int end = std::min(to, paragraphStart + length) - paragraphStart;
      // The note's range does not reach into this paragraph.
      if (end <= start) continue;
      matches.push_back({start, end, i});
    }
  }
  // Stable, so among notes that start at the same place the one earlier in `notes` wins.
  std::stable_sort(matches.begin(), matches.end(), [](const NoteSpan& a, const NoteSpan& b) { return a.start < b.start; });
  int cursor = 0;
  for (const auto& match : matches) {
    // The note that starts first keeps the shared part; a later one shows only past it.
    if (match.end <= cursor) continue;
    // Example: note 0 at 0…20 and note 1 at 10…30 give segments 0…20 (note 0) and 20…30 (note 1).
    const int start = std::max(match.start, cursor);
    // A gap before the note becomes a plain segment.
    if (start > cursor) out.push_back({cursor, start, std::nullopt});
    out.push_back({start, match.end, match.note});
    cursor = match.end;
  }
  // Text after the last note becomes a plain segment.
  if (cursor < length) out.push_back({cursor, length, std::nullopt});
  return out;
}

// ---- the notes panel -----------------------------------------------------------------------

std::optional<std::int64_t> parseIsoMillis(std::string_view s) {
  // Reads exactly `width` digits starting at `at`; it gives nothing past the end or at any
  // non-digit.
  auto number = [&](std::size_t at, std::size_t width) -> std::optional<int> {
    if (at + width > s.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      value = value * 10 + (s[i] - '0');
    }
    return value;
  };
  auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
  // The separators are read only after all three numbers succeed, which proves the string has at
  // least 10 characters.
  if (!year || !month || !day || s[4] != '-' || s[7] != '-') return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // Rejects impossible days such as month 2, day 30.
  if (!date.ok()) return std::nullopt;
  // Midnight UTC of that day, in milliseconds since the epoch.
  std::int64_t millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::sys_days(date).time_since_epoch())
                            .count();
  std::size_t at = 10;
  // A bare date counts as midnight UTC.
  if (at == s.size()) return millis;
  if (s[at] != 'T' && s[at] != 't' && s[at] != ' ') return std::nullopt;
  auto hour = number(at + 1, 2), minute = number(at + 4, 2);
  // The ':' is checked only after the minute digits were read, so that index is in range. Hours
  // run 0–23 and minutes 0–59.
  if (!hour || !minute || s[at + 3] != ':' || *hour > 23 || *minute > 59) return std::nullopt;
  millis += (*hour * 3600LL + *minute * 60LL) * 1000;
  at += 6;
  // Seconds are optional; 60 is accepted for a leap second and simply adds 60 s.
  if (at < s.size() && s[at] == ':') {
    auto second = number(at + 1, 2);
    if (!second || *second > 60) return std::nullopt;
    millis += *second * 1000LL;
    at += 3;
    // '.' or ',' starts a fraction. Only its first three digits count and the rest are read and
    // ignored. Example: ".5" gives 500 ms and ".123456" gives 123.
    if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
      ++at;
      int digits = 0, fraction = 0;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        if (digits < 3) fraction = fraction * 10 + (s[at] - '0');
        ++digits;
        ++at;
      }
      // A separator with no digits after it is rejected.
      if (digits == 0) return std::nullopt;
      for (int d = std::min(digits, 3); d < 3; ++d) fraction *= 10;
      millis += fraction;
    }
  }
  // A time with no zone designator is taken as UTC.
  if (at == s.size()) return millis;
  // 'Z' must end the string.
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size() ? std::optional(millis) : std::nullopt;
  if (s[at] != '+' && s[at] != '-') return std::nullopt;
  const int sign = s[at] == '+' ? 1 : -1;
  // A two-digit hour offset, then optional minutes with or without a colon, which must end the
  // string. Example: "10:00+02:00" subtracts 7,200,000 ms, giving 08:00 UTC.
  auto offsetHours = number(at + 1, 2);
  if (!offsetHours) return std::nullopt;
  std::size_t next = at + 3;
  int offsetMinutes = 0;
  if (next < s.size()) {
    if (s[next] == ':') ++next;
    auto minutes = number(next, 2);
    if (!minutes || next + 2 != s.size()) return std::nullopt;
    offsetMinutes = *minutes;
  }
  return millis - sign * (*offsetHours * 60LL + offsetMinutes) * 60'000;
}

std::string noteDateLocale(std::string_view locale) {
  // Every Chinese tag, "zh-TW" included, is mapped to "zh-CN"; other tags pass through unchanged.
  if (locale == "zh" || locale.starts_with("zh-") || locale.starts_with("zh_")) return "zh-CN";
  return std::string(locale);
}

std::vector<NoteGroup> groupNotesByTime(std::span<const Note> notes, std::string_view dateLocale, std::string_view timeZone) {
  const auto zone = zoneOf(timeZone);
  UErrorCode status = U_ZERO_ERROR;
  const std::string tag = noteDateLocale(dateLocale);
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  // An unparseable or bogus tag falls back to English.
  if (U_FAILURE(status) || locale.isBogus()) {
    status = U_ZERO_ERROR;
    locale = icu::Locale::getEnglish();
  }
  std::unique_ptr<icu::DateTimePatternGenerator> patterns(icu::DateTimePatternGenerator::createInstance(locale, status));
  // The skeleton asks for the locale's own order of year, full month name and day. A failed
  // generator or pattern falls back to "MMMM d, y".
  icu::UnicodeString pattern = U_SUCCESS(status) ? patterns->getBestPattern(icu::UnicodeString(u"yMMMMd"), status)
                                                    : icu::UnicodeString(u"MMMM d, y");
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    pattern = icu::UnicodeString(u"MMMM d, y");
  }
  icu::SimpleDateFormat format(pattern, locale, status);
  format.setTimeZone(*zone);
  // When the formatter cannot be built, each heading is the day's key.
  const bool formats = U_SUCCESS(status);

  // Days newest first: keys "YYYY-MM-DD" order as the days do.
  std::map<std::string, NoteGroup, std::greater<>> days;
  // Notes whose creation time cannot be read or placed in the zone go here; no key or heading is
  // set for this group.
  NoteGroup unreadable;
  for (const auto& note : notes) {
    const auto millis = parseIsoMillis(note.createdAt);
    // The creation time alone decides the day, while the order within a day follows the last
    // change.
    const auto day = millis ? localDay(*millis, *zone) : std::nullopt;
    if (!day) {
      unreadable.notes.push_back(note);
      continue;
    }
    // Zero padding makes string order equal date order, so month 9 becomes "09" and sorts before
    // "10".
    const std::string key = fourDigits(day->year) + "-" + twoDigits(day->month) + "-" + twoDigits(day->day);
    auto [it, inserted] = days.try_emplace(key);
    if (inserted) {
      it->second.key = key;
      if (formats) {
        icu::UnicodeString heading;
        // The heading is formatted once, from the first note of the day; every note with this key
        // falls on the same local day.
        format.format(static_cast<UDate>(*millis), heading);
        heading.toUTF8String(it->second.heading);
      } else {
        it->second.heading = key;
      }
    }
    it->second.notes.push_back(note);
  }
  std::vector<NoteGroup> out;
  for (auto& [key, group] : days) {
    sortChangedLastFirst(group.notes);
    out.push_back(std::move(group));
  }
  // The unreadable group comes after all days, and only when it holds a note.
  if (!unreadable.notes.empty()) {
    sortChangedLastFirst(unreadable.notes);
    out.push_back(std::move(unreadable));
  }
  return out;
}

std::vector<NoteGroup> groupNotesByChapter(std::span<const Note> notes, std::span<const text::CachedSentence> sentences,
                                           std::span<const text::TocEntry> toc, std::string unsortedHeading) {
  // Requires sentences sorted by rawStart. It finds the last sentence starting at or before the
  // note, then the table-of-contents entry with the largest sentence index not beyond it; on equal
  // indexes the later entry wins. Example: entries at sentences 0 and 40 with a note in sentence
  // 55 give the entry at 40.
  auto entryOf = [&](const Note& note) -> const text::TocEntry* {
    if (!note.startOffset || sentences.empty()) return nullptr;
    auto after = std::upper_bound(sentences.begin(), sentences.end(), *note.startOffset,
                                  [](int offset, const text::CachedSentence& s) { return offset < s.rawStart; });
    // A note before the first sentence has no chapter.
    if (after == sentences.begin()) return nullptr;
    const int sentenceIdx = std::prev(after)->sentenceIdx;
    const text::TocEntry* best = nullptr;
    for (const auto& entry : toc) {
      if (entry.sentenceIndex <= sentenceIdx && (!best || entry.sentenceIndex >= best->sentenceIndex)) best = &entry;
    }
    return best;
  };
  // Keyed by the entry's sentence index, so chapters come out in book order.
  std::map<int, NoteGroup> chapters;
  NoteGroup unsorted{"unsorted", std::move(unsortedHeading), {}};
  for (const auto& note : notes) {
    const text::TocEntry* entry = entryOf(note);
    if (!entry) {
      unsorted.notes.push_back(note);
      continue;
    }
    auto [it, inserted] = chapters.try_emplace(entry->sentenceIndex);
    if (inserted) {
      // The group key is the entry's sentence index in decimal.
      it->second.key = std::to_string(entry->sentenceIndex);
      it->second.heading = entry->title;
    }
    it->second.notes.push_back(note);
  }
  std::vector<NoteGroup> out;
  for (auto& [index, group] : chapters) {
    sortChangedLastFirst(group.notes);
    out.push_back(std::move(group));
  }
  if (!unsorted.notes.empty()) {
    sortChangedLastFirst(unsorted.notes);
    out.push_back(std::move(unsorted));
  }
  return out;
}

// ---- the share card ------------------------------------------------------------------------

std::string romanPageNumeral(int page) {
  // Greedy subtraction from the largest value down, with the subtractive pairs listed as values of
  // their own. Example: 49 takes XL then IX, giving "XLIX".
  static constexpr std::array<std::pair<int, std::string_view>, 13> kNumerals = {{{1000, "M"},
                                                                                   {900, "CM"},
                                                                                   {500, "D"},
                                                                                   {400, "CD"},
                                                                                   {100, "C"},
                                                                                   {90, "XC"},
                                                                                   {50, "L"},
                                                                                   {40, "XL"},
                                                                                   {10, "X"},
                                                                                   {9, "IX"},
                                                                                   {5, "V"},
                                                                                   {4, "IV"},
                                                                                   {1, "I"}}};
  // Pages are clamped to 1…3999, so 0 or a negative page gives "I" and anything above gives
  // "MMMCMXCIX".
  int rest = std::clamp(page, 1, 3999);
  std::string out;
  for (const auto& [value, numeral] : kNumerals) {
    while (rest >= value) {
      out += numeral;
      rest -= value;
    }
  }
  return out;
}

std::u16string cutShareQuote(std::u16string_view passage, std::size_t maxChars) {
  std::size_t cut = 0, chars = 0;
  while (cut < passage.size() && chars < maxChars) {
    UChar32 c;
    // U16_NEXT steps over a surrogate pair as one character, so a cut never splits one; a lone
    // surrogate counts as one character.
    U16_NEXT(passage.data(), cut, passage.size(), c);
    (void)c;
    ++chars;
  }
  std::u16string out;
  if (cut < passage.size()) {
    // A cut quote loses its trailing whitespace before the ellipsis. Example: "Hello world" with
    // maxChars 5 gives "Hello…".
    out = std::u16string(text::trimEnd(passage.substr(0, cut)));
    out += u'\u2026';
  } else {
    out = std::u16string(passage);
  }
  // The first run of letters, when the quote opens with one, in capitals.
  std::size_t end = 0;
  while (end < out.size()) {
    std::size_t next = end;
    UChar32 c;
    U16_NEXT(out.data(), next, out.size(), c);
    // The run must open with an alphabetic character and may then take letters or marks; it stops
    // at the first other character.
    if (!isLetterOrMark(c) || (end == 0 && !u_isalpha(c))) break;
    end = next;
  }
  // A quote that does not open with a letter is returned unchanged.
  if (end == 0) return out;
  icu::UnicodeString run(false, out.data(), static_cast<int32_t>(end));
  icu::UnicodeString upper(run);
  // Upper-casing can change the length (ß becomes SS), so the rest is appended from the original
  // end of the run. Example: "Hello…" becomes "HELLO…".
  upper.toUpper(icu::Locale::getRoot());
  return std::u16string(upper.getBuffer(), static_cast<std::size_t>(upper.length())) + out.substr(end);
}

std::string shareCardDate(std::string_view createdAt, std::string_view timeZone) {
  const auto millis = parseIsoMillis(createdAt);
  // An unreadable time gives an empty date, as does a failed calendar below.
  if (!millis) return "";
  const auto zone = zoneOf(timeZone);
  const auto day = localDay(*millis, *zone);
  if (!day) return "";
  // The local day as "YYYY.MM.DD", using the same padding as the group keys.
  return fourDigits(day->year) + "." + twoDigits(day->month) + "." + twoDigits(day->day);
}

std::string shareCardFileName(std::string_view noteId) {
  std::string stem;
  for (char c : noteId) {
    // Stops once eight characters are kept; skipped characters do not count, so more of the id may
    // be scanned. An id with none of them gives "orlavin-note-.png".
    if (stem.size() == 8) break;
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (safe) stem += c;
  }
  return "orlavin-note-" + stem + ".png";
}

// ---- repository calls ----------------------------------------------------------------------

asio::awaitable<Result<std::vector<Note>>> fetchNotes(sync::HybridNotesRepository& repository, std::string bookId) {
  auto op = repository.listByBook(bookId);
  Result<std::vector<Note>> list = co_await std::move(op);
  // Failures of the notes calls are logged as warnings, with the status or 0.
  if (!list.ok()) log::warn("[noteOps] load non-ok " + dumpJson({{"bookId", bookId}, {"status", statusOf(list.error())}}));
  co_return list;
}

asio::awaitable<Result<Note>> createNoteInDB(sync::HybridNotesRepository& repository, api::NewNote payload) {
  // The book id is copied before the payload is moved into the call, so the log line still has it.
  const std::string bookId = payload.bookId;
  auto op = repository.create(std::move(payload));
  Result<Note> created = co_await std::move(op);
  if (!created.ok()) {
    log::warn("[noteOps] create non-ok " +
              dumpJson({{"bookId", bookId}, {"status", statusOf(created.error())}}));
  }
  co_return created;
}

asio::awaitable<Result<Note>> editNoteInDB(sync::HybridNotesRepository& repository, std::string noteId, std::string text,
                                           std::optional<std::string> color, std::optional<std::string> title) {
  // The text is always sent; color and title go as given, absent ones included.
  api::NoteUpdate update{std::move(text), std::move(color), std::move(title)};
  auto op = repository.update(noteId, std::move(update));
  Result<Note> edited = co_await std::move(op);
  if (!edited.ok()) {
    log::warn("[noteOps] edit non-ok " +
              dumpJson({{"noteId", noteId}, {"status", statusOf(edited.error())}}));
  }
  co_return edited;
}

asio::awaitable<Result<void>> deleteNoteFromDB(sync::HybridNotesRepository& repository, std::string noteId) {
  auto op = repository.deleteById(noteId);
  Result<void> deleted = co_await std::move(op);
  if (!deleted.ok()) {
    log::warn("[noteOps] delete non-ok " +
              dumpJson({{"noteId", noteId}, {"status", statusOf(deleted.error())}}));
  }
  co_return deleted;
}

asio::awaitable<Result<api::NotesPage>> loadAllNotes(sync::HybridNotesRepository& repository, api::NotesQuery query) {
  auto op = repository.listAll(std::move(query));
  Result<api::NotesPage> page = co_await std::move(op);
  if (!page.ok()) {
    // This call logs under its own tag, "[notesTab]", with only the status.
    log::warn("[notesTab] loadAllNotes failed " +
              dumpJson({{"status", statusOf(page.error())}}));
  }
  co_return page;
}

}  // namespace orlavin::study
