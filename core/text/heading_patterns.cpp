// Compiles the heading-pattern table into 16-bit PCRE2 patterns (the width is set before the
// include) held by one lazily built Registry, and matches lines against them. Each table entry
// goes through expandEntry, which yields an anchored source and a kind; LinePattern compiles that
// source and owns the compiled code, while the Registry owns every LinePattern and keeps
// borrowed-pointer lists per language, the deduplicated structural unions, the universal patterns
// and the contents markers. Every public getter goes through registry(), so the first call of any
// of them compiles everything.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

#include "core/text/heading_patterns.h"
#include "core/text/text_chars.h"

namespace orlavin::text {

namespace {

// A run of 1 to 12 of the listed numerals or ASCII digits; {JP_NUM} allows 1 to 8 and full-width
// digits, {KR_NUM} 1 to 6.
constexpr std::u16string_view kCnNum = u"[一二三四五六七八九十百千万零○〇壹贰叁肆伍陆柒捌玖拾佰仟萬0-9]{1,12}";
constexpr std::u16string_view kJpNum = u"[一二三四五六七八九十百千0-9０-９]{1,8}";
constexpr std::u16string_view kKrNum = u"[일이삼사오육칠팔구십백천0-9]{1,6}";

// The backslash exclusion also keeps \E out of the \Q…\E quote that expandEntry wraps literals in.
bool isLiteral(std::u16string_view text) { return text.find_first_of(u".{+*[\\") == std::u16string_view::npos; }

std::u16string replaceAll(std::u16string s, std::u16string_view from, std::u16string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains the
  // placeholder is not expanded again.
  for (std::size_t pos = s.find(from); pos != std::u16string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
  return s;
}

std::u16string expandPlaceholders(std::u16string_view fragment) {
  std::u16string s(fragment);
  s = replaceAll(std::move(s), u"{CN_NUM}", kCnNum);
  s = replaceAll(std::move(s), u"{JP_NUM}", kJpNum);
  return replaceAll(std::move(s), u"{KR_NUM}", kKrNum);
}

std::string describeError(int code) {
  PCRE2_UCHAR16 buffer[256];
  // pcre2_get_error_message returns the message length in code units, or a negative code when the
  // number is unknown or the buffer too small.
  int n = pcre2_get_error_message(code, buffer, 256);
  return n > 0 ? toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n)))
               : "unknown PCRE2 error";
}

struct MatchData {
  // One ovector pair is enough, since callers only learn whether a line matched.
  pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
  ~MatchData() { pcre2_match_data_free(data); }
};

class Registry {
 public:
  // chapter_ and volume_ must be filled before the unions are built from them; a later row with an
  // already seen code replaces that code's list while its patterns stay owned.
  Registry() {
    for (const LanguageRow& row : chapterKeywordRows()) chapter_[std::string(row.code)] = compileRow(row);
    for (const LanguageRow& row : volumeKeywordRows()) volume_[std::string(row.code)] = compileRow(row);
    allChapter_ = structuralUnion(chapter_);
    allVolume_ = structuralUnion(volume_);
    for (std::u16string_view source : universalPatternSources()) universal_.push_back(add(std::u16string(source), PatternKind::Structural, false));
    for (std::u16string_view source : tocMarkerSources())
      markers_.push_back(add(u"^(?:" + std::u16string(source) + u")\\.?$", PatternKind::Structural, true));
  }

  const PatternList& chapter(std::string_view code) const { return find(chapter_, code); }
  const PatternList& volume(std::string_view code) const { return find(volume_, code); }
  const PatternList& allChapter() const { return allChapter_; }
  const PatternList& allVolume() const { return allVolume_; }
  const PatternList& universal() const { return universal_; }
  const PatternList& markers() const { return markers_; }

 private:
  const LinePattern* add(std::u16string source, PatternKind kind, bool caseInsensitive) {
    // The lists hold raw pointers into owned_; unique_ptr keeps each LinePattern at one address
    // when the vector grows.
    owned_.push_back(std::make_unique<LinePattern>(std::move(source), kind, caseInsensitive));
    return owned_.back().get();
  }

  PatternList compileRow(const LanguageRow& row) {
    bool caseless = isCaseInsensitiveLanguage(row.code);
    PatternList list;
    for (const PatternEntry& entry : row.entries) {
      PatternKind kind;
      std::u16string source = expandEntry(entry, &kind);
      list.push_back(add(std::move(source), kind, caseless));
    }
    return list;
  }

  // std::map iterates codes in sorted order and the first pattern with a given source and case
  // rule wins, so the union's order follows the codes; Keyword patterns are left out.
  static PatternList structuralUnion(const std::map<std::string, PatternList, std::less<>>& rows) {
    PatternList out;
    std::set<std::pair<std::u16string, bool>> seen;
    for (const auto& [code, list] : rows)
      for (const LinePattern* p : list)
        if (p->kind() == PatternKind::Structural && seen.emplace(p->source(), p->caseInsensitive()).second) out.push_back(p);
    return out;
  }

  static const PatternList& find(const std::map<std::string, PatternList, std::less<>>& rows, std::string_view code) {
    // An unknown code gets a reference to one static empty list, valid for the whole program.
    static const PatternList empty;
    auto it = rows.find(code);
    return it == rows.end() ? empty : it->second;
  }

  std::vector<std::unique_ptr<LinePattern>> owned_;
  std::map<std::string, PatternList, std::less<>> chapter_;
  std::map<std::string, PatternList, std::less<>> volume_;
  PatternList allChapter_, allVolume_, universal_, markers_;
};

const Registry& registry() {
  // Built once, on the first call, even with several threads calling; if a pattern fails to
  // compile, the constructor's logic_error propagates and the next call tries again.
  static const Registry instance;
  return instance;
}

}  // namespace

std::u16string expandEntry(const PatternEntry& entry, PatternKind* kind) {
  if (entry.isNumbered) {
    *kind = PatternKind::Structural;
    const NumberedKeyword& n = entry.numbered;
    // Example: "Part" without extras gives ^(?:Part\s+(?:[IVXLCDM]+|\d+)(?=[\s.,;:)\-]|$)), which
    // matches "Part IV." but not "Part IVa", since backtracking to "I" still leaves a letter where
    // the lookahead needs a separator.
    std::u16string s = u"^(?:" + std::u16string(n.num) + u"\\s+(?:";
    // Extras are spliced in unescaped, as regular-expression alternatives tried before the
    // numerals.
    for (std::u16string_view extra : n.extras) s += std::u16string(extra) + u"|";
    s += u"[IVXLCDM]+|\\d+)";
    if (!n.rejectAfter.empty()) s += u"(?!" + std::u16string(n.rejectAfter) + u")";
    s += u"(?=[\\s.,;:)\\-]|$))";
    return s;
  }
  if (isLiteral(entry.text)) {
    *kind = PatternKind::Keyword;
    // Example: "Chapter" matches "Chapter 3" and a bare "Chapter", but not "Chapters" or
    // "Chapter.".
    return u"^(?:\\Q" + std::u16string(entry.text) + u"\\E)(?:\\s+|$)";
  }
  *kind = PatternKind::Structural;
  // A fragment is anchored only at the start, so anything may follow what it matches.
  return u"^(?:" + expandPlaceholders(entry.text) + u")";
}

bool isCaseInsensitiveLanguage(std::string_view code) {
  auto langs = caseInsensitiveLangs();
  return std::find(langs.begin(), langs.end(), code) != langs.end();
}

LinePattern::LinePattern(std::u16string source, PatternKind kind, bool caseInsensitive)
    : source_(std::move(source)), kind_(kind), caseInsensitive_(caseInsensitive) {
  // UCP makes \w, \d, \s and \b Unicode-aware; ALT_BSUX reads "\u3000" as a code point.
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_BSUX | (caseInsensitive ? PCRE2_CASELESS : 0);
  int error = 0;
  PCRE2_SIZE offset = 0;
  // The source is read from the member because the parameter has already been moved from; its
  // length is passed, so no terminator is needed. The error offset goes unused.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source_.data()), source_.size(), options, &error, &offset, nullptr);
  if (code == nullptr)
    throw std::logic_error("heading pattern does not compile: " + toUtf8(source_) + ": " + describeError(error));
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT support the interpreter is used
  code_ = code;
}

LinePattern::~LinePattern() { pcre2_code_free(static_cast<pcre2_code*>(code_)); }

bool LinePattern::matches(std::u16string_view line) const {
  // Each thread gets its own match data block, since one block cannot serve concurrent matches;
  // the compiled pattern is only read.
  thread_local MatchData match;
  // A default-constructed view has a null data pointer; it is swapped for an empty literal so the
  // subject pointer is never null.
  if (line.data() == nullptr) line = u"";
  int rc = pcre2_match(static_cast<const pcre2_code*>(code_), reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0,
                       match.data, nullptr);
  // No match and match errors both give negative codes, and both count as no match.
  return rc >= 0;
}

// Each getter returns a reference into the static Registry, valid until program exit.
const PatternList& getChapterPatterns(std::string_view code) { return registry().chapter(code); }
const PatternList& getVolumePatterns(std::string_view code) { return registry().volume(code); }
const PatternList& getAllChapterPatterns() { return registry().allChapter(); }
const PatternList& getAllVolumePatterns() { return registry().allVolume(); }
const PatternList& getUniversalPatterns() { return registry().universal(); }
const PatternList& getTocMarkers() { return registry().markers(); }

}  // namespace orlavin::text
