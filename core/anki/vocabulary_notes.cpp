/*
 * Turns one vocabulary entry into an Anki note, supplies the note type those notes use, and names
 * the decks, media files and package files of an export. vocabularyNote trims and escapes each
 * field, moves a noun's article out of the base form into its own coloured field, and asks
 * contextSentenceHtml for the sentence that holds the word. contextSentenceHtml finds the word on
 * UTF-16 text with findWord and standsAlone, then cuts out its sentence using
 * text::sentenceStarts. Note id, card id, guid and audio name come from fixed prefixes plus the
 * entry id, so an entry keeps them from export to export.
 */
#include "core/anki/vocabulary_notes.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "core/study/parts_of_speech.h"
#include "core/text/segmenter.h"
#include "core/text/text_chars.h"

namespace orlavin::anki {

namespace {

// A changed field list or template makes another note type for Anki: it then takes another key.
constexpr std::string_view kNoteTypeKey = "orlavin note type: vocabulary, version 1";

// Front of the card: Anki puts in {{Word}} and shows the Context block only when that field is
// non-empty, through the {{#…}}…{{/…}} section.
constexpr std::string_view kFront = R"html(<div class="orlavin-word">{{Word}}</div>
{{#Context}}<div class="orlavin-context">{{Context}}</div>{{/Context}})html";

// Back of the card: {{FrontSide}} repeats the front above the answer. Each {{…}} name must match
// an entry of t.fields exactly, blanks included, as in "Base form".
constexpr std::string_view kBack = R"html({{FrontSide}}
<hr id="answer">
{{#Base form}}<div class="orlavin-base">{{#Article}}{{Article}} {{/Article}}{{Base form}}</div>{{/Base form}}
{{#Part of speech}}<div class="orlavin-pos">{{Part of speech}}</div>{{/Part of speech}}
<div class="orlavin-meaning">{{Meaning}}</div>
{{#Context translation}}<div class="orlavin-translation">{{Context translation}}</div>{{/Context translation}}
{{Audio}})html";

// The app's paper and ink; Anki marks its night mode with the class nightMode.
constexpr std::string_view kCss = R"css(.card {
  font-family: "Noto Serif", "EB Garamond", Georgia, serif;
  font-size: 20px;
  line-height: 1.5;
  text-align: center;
  color: #2b2724;
  background-color: #fbf8f3;
}
.orlavin-word { font-size: 1.8em; font-weight: 600; }
.orlavin-context { margin: 0.8em auto 0; max-width: 36em; font-size: 0.9em; font-style: italic; color: #6b645c; }
.orlavin-context b { font-style: normal; color: #2b2724; }
.orlavin-base { font-size: 1.3em; }
.orlavin-article { font-weight: 700; }
.orlavin-pos { margin-top: 0.2em; font-size: 0.8em; font-variant-caps: all-small-caps; letter-spacing: 0.08em; color: #8b8478; }
.orlavin-meaning { margin-top: 0.6em; font-size: 1.1em; }
.orlavin-translation { margin: 0.8em auto 0; max-width: 36em; font-size: 0.9em; color: #6b645c; }
.nightMode.card, .nightMode .card { color: #f1ece4; background-color: #1d1b19; }
.nightMode .orlavin-context, .nightMode .orlavin-translation { color: #b8b0a5; }
.nightMode .orlavin-context b { color: #f1ece4; })css";

// An absent optional reads as "", so later trimming and escaping always get a string; this is how
// a bare entry ends up with empty fields.
std::string textOr(const std::optional<std::string>& value) { return value.value_or(""); }

// Whether the code point before `at` and the one from `end` are no letters or digits: the
// match is a word of its own.
bool standsAlone(const icu::UnicodeString& text, int32_t at, int32_t end) {
  // A neighbour counts as part of a word if it is alphabetic, a digit, or a combining mark
  // (combining class not 0). A match followed by an accent mark therefore does not stand alone.
  auto wordy = [](UChar32 c) { return u_isUAlphabetic(c) || u_isdigit(c) || u_getCombiningClass(c) != 0; };
  // For "Want an apple?" and "an", the hit at 1 inside "Want" fails here because 'W' comes before
  // it; the hit at 5 has blanks on both sides and passes.
  if (at > 0 && wordy(text.char32At(at - 1))) return false;
  if (end < text.length() && wordy(text.char32At(end))) return false;
  return true;
}

// Where `word` occurs in `text`, letter case aside: the first occurrence that is a word of its
// own, else the first at all. -1 when none.
int32_t findWord(const icu::UnicodeString& text, const icu::UnicodeString& word) {
  // Callers must pass a non-empty word; contextSentenceHtml skips the search when the word is
  // empty.
  const int32_t length = word.length();
  int32_t first = -1;
  // Every UTF-16 offset is tried, so the cost grows with text length times word length.
  for (int32_t at = 0; at + length <= text.length(); ++at) {
    // caseCompare folds case on the `length` code units starting at `at`, so "hund" matches
    // "Hund".
    if (text.caseCompare(at, length, word, U_FOLD_CASE_DEFAULT) != 0) continue;
    if (standsAlone(text, at, at + length)) return at;
    // The first fold-equal hit is kept as a fallback. For "Wasserbett" and "bett" no hit stands
    // alone, so offset 6 is returned.
    if (first < 0) first = at;
  }
  return first;
}

// Escaped text with its line ends as line breaks.
std::string escapeLines(std::string_view text) {
  // Escaping comes first. escapeHtml leaves '\r' and '\n' as they are, so the loop still sees them
  // and adds the only raw markup, <br>.
  std::string out;
  for (const char c : escapeHtml(text)) {
    // Dropping '\r' turns a CRLF pair into one <br> instead of two.
    if (c == '\r') continue;
    if (c == '\n') {
      out += "<br>";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The text goes through UTF-16 so that text::trim can work on it; what counts as a blank is
// text::trim's rule.
std::string trimmed(std::string_view text) { return text::toUtf8(text::trim(text::fromUtf8(text))); }

}  // namespace

const NoteType& vocabularyNoteType() {
  // A function-local static is built once, on the first call, and C++ guarantees one
  // initialisation even when the first calls come at the same time.
  static const NoteType type = [] {
    NoteType t;
    // The id comes from kNoteTypeKey alone, so it is the same in every export until the key text
    // changes.
    t.id = stableId(kNoteTypeKey);
    t.name = "Orlavin vocabulary";
    // The order must match the VocabularyField enum, because vocabularyNote writes note.fields by
    // those enum indices.
    t.fields = {"Word", "Base form", "Meaning", "Part of speech", "Article", "Context", "Context translation", "Audio"};
    t.templates = {CardTemplate{"Word → meaning", std::string(kFront), std::string(kBack)}};
    t.css = kCss;
    return t;
  }();
  return type;
}

Note vocabularyNote(const api::VocabularyEntry& entry) {
  Note note;
  // Three different prefixes give the note id, card id and guid different values for the same
  // entry id; the test checks that the card id differs from the note id.
  note.id = stableId("orlavin vocabulary note: " + entry.id);
  note.cardIds = {stableId("orlavin vocabulary card: " + entry.id)};
  note.guid = stableGuid("orlavin vocabulary guid: " + entry.id);
  note.tags = {"orlavin"};

  std::string gender;
  // The gender is read only when nounInfo is an object with a string "gender". Any other shape
  // leaves gender empty and the base form untouched.
  if (entry.nounInfo.is_object()) {
    if (auto it = entry.nounInfo.find("gender"); it != entry.nounInfo.end() && it->is_string()) gender = trimmed(it->get<std::string>());
  }
  // Example: base form "der Traum" with gender "der" becomes "Traum", and "der" goes to the
  // Article field.
  std::string baseForm = trimmed(textOr(entry.baseForm));
  // The article has a field of its own; the base form of a noun carries it in front.
  if (!gender.empty()) baseForm = trimmed(study::stripArticle(baseForm, gender));
  std::string partOfSpeech = trimmed(textOr(entry.pos));
  // Without a pos the broader posCategory is shown instead, e.g. "adverb" for an entry that has
  // only that.
  if (partOfSpeech.empty()) partOfSpeech = trimmed(textOr(entry.posCategory));

  // Resizing to the full count creates the Audio field as "", which the export fills later; every
  // other index below is written explicitly.
  note.fields.resize(kVocabularyFieldCount);
  note.fields[kWordField] = escapeHtml(trimmed(entry.word));
  note.fields[kBaseFormField] = escapeHtml(baseForm);
  // Meaning and context translation may span lines, so they use escapeLines; word, base form and
  // part of speech only get plain escaping.
  note.fields[kMeaningField] = escapeLines(trimmed(textOr(entry.meaning)));
  note.fields[kPartOfSpeechField] = escapeHtml(partOfSpeech);
  // articleHtml already returns escaped HTML, so it is stored as it is.
  note.fields[kArticleField] = articleHtml(gender);
  // The context and word are passed untrimmed; contextSentenceHtml trims both itself.
  note.fields[kContextField] = contextSentenceHtml(textOr(entry.context), entry.word);
  note.fields[kContextTranslationField] = escapeLines(trimmed(textOr(entry.contextTranslation)));
  return note;
}

std::string audioFileName(std::string_view entryId) {
  // Only the entry id varies, so the same entry gets the same media name in every export. The
  // prefix differs from the note guid's, so the two strings differ.
  return "orlavin-" + stableGuid("orlavin vocabulary audio: " + std::string(entryId)) + ".wav";
}

// Anki plays a field's [sound:…] tag from the package's media under that file name.
std::string soundField(std::string_view fileName) { return "[sound:" + std::string(fileName) + "]"; }

std::string escapeHtml(std::string_view text) {
  std::string out;
  // Without special characters the output has exactly the input's size, so reserving that size
  // avoids regrowth in the common case.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // Bytes of multi-byte UTF-8 characters are never one of these five ASCII characters, so they
      // pass through intact.
      default: out.push_back(c);
    }
  }
  return out;
}

std::string contextSentenceHtml(std::string_view context, std::string_view word) {
  // Work is done on UTF-16, because the offsets from findWord and from text::sentenceStarts both
  // index `wide`.
  const std::u16string wide = text::fromUtf8(context);
  const std::u16string_view whole = text::trim(wide);
  if (whole.empty()) return "";
  const std::u16string needle(text::trim(text::fromUtf8(word)));
  // The false argument makes this ICU string a read-only alias of wide's buffer, so `at` is an
  // offset into the untrimmed `wide`, and `wide` must outlive `text`.
  const icu::UnicodeString text(false, wide.data(), static_cast<int32_t>(wide.size()));
  const int32_t at = needle.empty() ? -1 : findWord(text, icu::UnicodeString(false, needle.data(), static_cast<int32_t>(needle.size())));
  // No match: the whole trimmed context comes back escaped and without bold, e.g. "Der
  // &lt;i&gt;Satz&lt;/i&gt; ohne das Wort.".
  if (at < 0) return escapeLines(text::toUtf8(whole));

  // The sentence holding the match.
  const std::vector<int> starts = text::sentenceStarts(wide);
  // Without any sentence starts, the whole text counts as one sentence.
  std::size_t begin = 0;
  std::size_t end = wide.size();
  // Every start at or before the match overwrites begin and end, so the last one wins. With starts
  // {0, 20} and a match at 3, begin is 0 and end is 20.
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (starts[i] <= at) {
      begin = static_cast<std::size_t>(starts[i]);
      end = i + 1 < starts.size() ? static_cast<std::size_t>(starts[i + 1]) : wide.size();
    }
  }
  const std::size_t from = static_cast<std::size_t>(at);
  const std::size_t to = from + needle.size();
  // A match running past the sentence's end (a word across a line end) takes the next one too.
  while (end < to) {
    // upper_bound gives the first start after the current end; the loop keeps extending until the
    // sentence covers the whole match.
    auto next = std::upper_bound(starts.begin(), starts.end(), static_cast<int>(end));
    end = next == starts.end() ? wide.size() : static_cast<std::size_t>(*next);
  }
  const std::u16string_view sentence(wide.data() + begin, end - begin);
  // Only the outer ends are trimmed, so the blanks next to the match stay: "Er " + "<b>ging</b>" +
  // " nach Hause.".
  const std::u16string_view before = text::trimStart(sentence.substr(0, from - begin));
  const std::u16string_view match = sentence.substr(from - begin, needle.size());
  const std::u16string_view after = text::trimEnd(sentence.substr(to - begin));
  // Each piece is escaped on its own, so markup in the sentence shows as text and only the added
  // <b>…</b> is live HTML.
  return escapeLines(text::toUtf8(before)) + "<b>" + escapeLines(text::toUtf8(match)) + "</b>" +
         escapeLines(text::toUtf8(after));
}

std::string articleHtml(std::string_view gender) {
  // The gender is trimmed before it picks a colour, so " la " and "la" give the same span.
  const std::string g = trimmed(gender);
  if (g.empty()) return "";
  // study::genderColor gives a colour even for an unknown gender ("<b>" in the test), and the
  // gender text itself is escaped.
  return "<span class=\"orlavin-article\" style=\"color: " + std::string(study::genderColor(g)) + "\">" + escapeHtml(g) +
         "</span>";
}

// Blanks around the language name are dropped: " German " gives "Orlavin — German".
std::string languageDeckName(std::string_view languageName) { return "Orlavin — " + trimmed(languageName); }

std::string bookDeckName(std::string_view title, std::string_view languageName) {
  std::string name = trimmed(title);
  // A blank title falls back to the language deck, so a book deck's name is never empty.
  if (name.empty()) return languageDeckName(languageName);
  // The search resumes at the replaced ':', so a longer run of colons shrinks until no "::" is
  // left. "Part::One::Two" becomes "Part:One:Two".
  for (std::size_t at = name.find("::"); at != std::string::npos; at = name.find("::", at)) name.replace(at, 2, ":");
  return name;
}

std::string packageFileName(std::string_view deckName) {
  // Limit in UTF-8 bytes, without the ".apkg" suffix.
  constexpr std::size_t kMaxBytes = 200;
  std::u16string name;
  for (const char16_t c : text::fromUtf8(deckName)) {
    // Control characters and DEL become blanks and path separators become '-': "AC/DC\\live\n"
    // turns into "AC-DC-live " and, once trimmed, "AC-DC-live".
    if (c < 0x20 || c == 0x7f) {
      name.push_back(u' ');
    } else {
      name.push_back(c == u'/' || c == u'\\' ? u'-' : c);
    }
  }
  std::u16string_view kept = text::trim(name);
  // A leading dot would hide the file.
  while (!kept.empty() && kept.front() == u'.') kept.remove_prefix(1);
  std::string out;
  for (std::size_t i = 0; i < kept.size();) {
    // A surrogate pair is copied as one unit of two code units, so a character is never split.
    const std::size_t width = U16_IS_LEAD(kept[i]) && i + 1 < kept.size() ? 2 : 1;
    std::string piece = text::toUtf8(kept.substr(i, width));
    // The cut stops before the first character that would go over 200 bytes. With 199 'a' a 2-byte
    // "é" would make 201, so it is left out.
    if (out.size() + piece.size() > kMaxBytes) break;
    out += piece;
    i += width;
  }
  // Trimming again removes any blank that the cut or the dot removal left at the ends; if nothing
  // is left, the name falls back to "Orlavin".
  out = trimmed(out);
  if (out.empty()) out = "Orlavin";
  return out + ".apkg";
}

}  // namespace orlavin::anki
