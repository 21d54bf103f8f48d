/*
 * Converts the core's domain records (reader state, pages, books, shelf and catalogue pages,
 * stored preferences) into the generated bridge records, and one bridge record back into its api
 * form. Small private helpers map enums one to one and turn a std::optional field into a nullable
 * bridge field. The public functions build each record field by field, re-encoding text through
 * text::toUtf8 and copying offset arrays into int64 vectors. readerChanges fills only the fields
 * whose bit is set in the changed mask, so a field whose bit is clear stays absent and a set field
 * with no value becomes null. No state is kept between calls.
 */
#include "core/app/bridge_records.h"

#include <nlohmann/json.hpp>

#include "core/text/text_chars.h"

namespace orlavin::records {

namespace {

// The return after the switch covers a value outside the listed enumerators, which maps to Idle.
bridge::PaginationState paginationState(layout::PaginationState state) {
  switch (state) {
    case layout::PaginationState::Idle: return bridge::PaginationState::Idle;
    case layout::PaginationState::Building: return bridge::PaginationState::Building;
    case layout::PaginationState::Ready: return bridge::PaginationState::Ready;
  }
  return bridge::PaginationState::Idle;
}

// Same pattern as above: a stage outside the listed ones maps to Sanitize.
bridge::CompileStage compileStage(text::CompileStage stage) {
  switch (stage) {
    case text::CompileStage::Sanitize: return bridge::CompileStage::Sanitize;
    case text::CompileStage::Classify: return bridge::CompileStage::Classify;
    case text::CompileStage::Mark: return bridge::CompileStage::Mark;
    case text::CompileStage::Paginate: return bridge::CompileStage::Paginate;
  }
  return bridge::CompileStage::Sanitize;
}

// displayToRaw is copied element by element into an int64 vector, whatever the source's element
// type.
bridge::PageSentence pageSentence(const text::CachedSentence& s) {
  return bridge::PageSentence{s.contentHash,
                              s.sentenceIdx,
                              s.paragraphIdx,
                              s.isChapterHeading,
                              s.rawStart,
                              text::toUtf8(s.rawText),
                              s.displayStart,
                              text::toUtf8(s.displayText),
                              std::vector<std::int64_t>(s.displayToRaw.begin(), s.displayToRaw.end()),
                              s.pageNumber};
}

// sentences starts empty in the initializer and is filled after reserve with one PageSentence per
// cached sentence, in page order.
bridge::Page page(const layout::Page& p) {
  bridge::Page out{p.pageNumber, p.rawStart, p.rawEnd, p.displayStart, p.displayEnd, text::toUtf8(p.displayText), {}};
  out.sentences.reserve(p.sentences.size());
  for (const auto& s : p.sentences) out.sentences.push_back(pageSentence(s));
  return out;
}

// The value of an optional domain field as a nullable bridge field.
template <class T, class F>
auto nullable(const std::optional<T>& value, F convert) -> std::optional<decltype(convert(*value))> {
  // An empty value gives nullopt, which is null on the bridge. Otherwise the result of convert is
  // wrapped, so the return type follows convert.
  if (!value) return std::nullopt;
  return convert(*value);
}

// There are three outcomes. A missing key gives nullopt (absent). A string gives that string. Any
// other kind gives an engaged but empty inner optional, which is null, so {"readerBgColorLight":
// 7} reads as null.
std::optional<std::optional<std::string>> nullableText(const nlohmann::json& stored, const char* key) {
  auto it = stored.find(key);
  if (it == stored.end()) return std::nullopt;
  if (it->is_string()) return std::optional<std::string>(it->get<std::string>());
  return std::optional<std::string>();
}

}  // namespace

// Each bit of changed selects one output field. For example, kTotalPages on a state without
// totalPages gives {"totalPages": null}, and a mask of 0 gives an empty record.
bridge::ReaderChanges readerChanges(const layout::ReaderState& s, layout::ReaderFields changed) {
  namespace field = layout::field;
  bridge::ReaderChanges out;
  if (changed & field::kPaginationState) out.paginationState = paginationState(s.paginationState);
  if (changed & field::kTotalPages) out.totalPages = nullable(s.totalPages, [](int v) { return std::int64_t{v}; });
  if (changed & field::kPageIndex) {
    out.pageIndex = nullable(s.pageIndex, [](const layout::PageIndex& index) {
      std::vector<bridge::PageIndexEntry> pages;
      pages.reserve(index.pages.size());
      for (const auto& b : index.pages) pages.push_back({b.pageNumber, b.firstSentenceIdx, b.rawStart});
      return pages;
    });
  }
  if (changed & field::kCompileProgress) {
    out.compileProgress = nullable(s.compileProgress, [](const text::CompileProgress& p) {
      return bridge::CompileProgress{compileStage(p.stage), p.done, p.total, p.percent};
    });
  }
  if (changed & field::kCachedLayoutKey) {
    out.cachedLayoutKey = nullable(s.cachedLayoutKey, [](const layout::LayoutKey& k) {
      return bridge::LayoutKey{k.fontSize, k.pageWidth, k.pageHeight, k.fontFamily};
    });
  }
  // The paragraphs go out under the same bit as the page, even when the page is null; a state with
  // no paragraphs sends an empty array.
  if (changed & field::kCurrentPage) {
    out.currentPage = nullable(s.currentPage, page);
    out.classifiedParagraphs = classifiedParagraphs(s.classifiedParagraphs);
  }
  // toc is not optional, so it always goes out as an array, possibly empty, and never as null.
  if (changed & field::kToc) {
    std::vector<bridge::TocEntry> toc;
    toc.reserve(s.toc.size());
    for (const auto& e : s.toc) toc.push_back({e.title, e.level, e.sentenceIndex});
    out.toc = std::move(toc);
  }
  return out;
}

std::vector<bridge::ClassifiedParagraph> classifiedParagraphs(const std::vector<text::ClassifiedParagraph>& paragraphs) {
  std::vector<bridge::ClassifiedParagraph> out;
  out.reserve(paragraphs.size());
  for (const auto& p : paragraphs) {
    // Every paragraph type other than Heading maps to Normal.
    out.push_back({p.type == text::ParagraphType::Heading ? bridge::ParagraphType::Heading : bridge::ParagraphType::Normal,
                   text::toUtf8(p.display), p.pageDisplayStart, p.prevIsHeading,
                   std::vector<std::int64_t>(p.hyphens.begin(), p.hyphens.end())});
  }
  return out;
}

bridge::BookDetails bookDetails(const api::Book& b) {
  // The year is copied into an int64 only when present; otherwise it stays null.
  std::optional<std::int64_t> year;
  if (b.publishedYear) year = *b.publishedYear;
  return bridge::BookDetails{b.id,     b.userId, b.title, b.author,  b.language,   b.createdAt,
                             b.coverUrl, b.contentHash, b.status, b.isbn, b.isbn13, b.isbnSource,
                             b.publisher, year,   b.subjects};
}

std::vector<bridge::StoredTocEntry> storedToc(const std::vector<text::BookTocEntry>& toc) {
  std::vector<bridge::StoredTocEntry> out;
  out.reserve(toc.size());
  for (const auto& e : toc) out.push_back({e.level, e.title, e.charOffset});
  return out;
}

bridge::ShelfPage shelfPage(const api::ShelfPage& page) {
  bridge::ShelfPage out;
  out.total = page.total;
  out.books.reserve(page.books.size());
  for (const auto& b : page.books) {
    std::optional<std::int64_t> rawStart;
    if (b.rawStart) rawStart = *b.rawStart;
    std::optional<bridge::ReadingPrefs> prefs;
    // Prefs are kept only when they are stored as a JSON object. Any other stored value leaves the
    // book's prefs null rather than an empty record.
    if (b.prefs && b.prefs->is_object()) prefs = readingPrefs(*b.prefs);
    out.books.push_back(bridge::BookSummary{b.id, b.userId, b.title, b.author, b.language, b.createdAt, b.coverUrl,
                                            b.progressRatio, rawStart, b.lastReadAt, b.status, b.library,
                                            std::move(prefs)});
  }
  for (const auto& c : page.languageCounts) out.languageCounts.push_back({c.language, c.count});
  return out;
}

bridge::CatalogPage catalogPage(const api::CatalogPage& page) {
  bridge::CatalogPage out;
  out.totalHits = page.totalHits;
  for (const auto& hit : page.hits) {
    // authors starts empty and is filled afterwards with one entry per author name.
    bridge::CatalogBook book{hit.id, hit.title, {}, {hit.formats.txt, hit.formats.cover}, hit.source, hit.sourceId};
    for (const auto& a : hit.authors) book.authors.push_back({a.name});
    out.hits.push_back(std::move(book));
  }
  return out;
}

// Reverses the hit conversion in catalogPage, for a book the interface sends back.
api::CatalogBook catalogBook(const bridge::CatalogBook& book) {
  api::CatalogBook out{book.id, book.title, {}, {book.formats.txt, book.formats.cover}, book.source, book.sourceId};
  for (const auto& a : book.authors) out.authors.push_back({a.name});
  return out;
}

bridge::ReadingPrefs readingPrefs(const nlohmann::json& stored) {
  bridge::ReadingPrefs out;
  // Input that is not an object (null, an array) gives a record with every field absent.
  if (!stored.is_object()) return out;
  // Any JSON number is accepted and read as a double; a string such as "18" leaves fontSize
  // absent.
  if (auto it = stored.find("fontSize"); it != stored.end() && it->is_number()) out.fontSize = it->get<double>();
  if (auto it = stored.find("fontPerLanguage"); it != stored.end() && it->is_object()) {
    std::map<std::string, std::string> fonts;
    for (const auto& [language, font] : it->items()) {
      // Entries that are not strings are skipped one by one, so {"en": 3, "ja": "mincho"} keeps
      // only ja. A fontPerLanguage that is not an object stays absent.
      if (font.is_string()) fonts.emplace(language, font.get<std::string>());
    }
    out.fontPerLanguage = std::move(fonts);
  }
  out.readerTexture = nullableText(stored, "readerTexture");
  out.readerBgColorLight = nullableText(stored, "readerBgColorLight");
  out.readerBgColorDark = nullableText(stored, "readerBgColorDark");
  return out;
}

api::MetadataUpdate metadataUpdate(std::string bookId, const bridge::MetadataChanges& changes) {
  api::MetadataUpdate update{std::move(bookId)};
  // The outer optional means the field was given and the inner one holds its value or null. An
  // absent field is not sent, null becomes an empty string (which clears it), and a value passes
  // through.
  auto clearable = [](const std::optional<std::optional<std::string>>& value) -> std::optional<std::string> {
    if (!value) return std::nullopt;
    return value->value_or(std::string());
  };
  // title and language pass through as given; they have no null form here.
  update.title = changes.title;
  update.author = clearable(changes.author);
  update.language = changes.language;
  update.isbn = clearable(changes.isbn);
  return update;
}

}  // namespace orlavin::records
