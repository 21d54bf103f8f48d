/*
 * Turns a PDF into a ParseResult through poppler-glib. It appends each page's text with a blank
 * line between pages, while pageStarts records the offset where each page begins. OutlineWalk then
 * maps each outline item to one of those offsets through its destination page. The unique_ptr
 * deleters tie every poppler and GLib object to a scope, so early returns release them. Failure to
 * open and text that is empty after trimming return errors, while missing metadata or outline only
 * leaves those fields absent.
 */
#include "core/formats/pdf_parser.h"

#include <poppler.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/formats/utf.h"
#include "core/log/log_facility.h"

namespace orlavin {

namespace {

// Outlines deeper than this, or longer than this many items, are not followed further:
// a hostile file can nest or chain items without end.
constexpr int kMaxOutlineDepth = 64;
constexpr std::size_t kMaxOutlineItems = 100'000;

template <class T>
struct GObjectUnref {
  void operator()(T* object) const { g_object_unref(object); }
};
using DocumentPtr = std::unique_ptr<PopplerDocument, GObjectUnref<PopplerDocument>>;
using PagePtr = std::unique_ptr<PopplerPage, GObjectUnref<PopplerPage>>;

struct IndexIterFree {
  void operator()(PopplerIndexIter* iter) const { poppler_index_iter_free(iter); }
};
using IndexIterPtr = std::unique_ptr<PopplerIndexIter, IndexIterFree>;

struct ActionFree {
  void operator()(PopplerAction* action) const { poppler_action_free(action); }
};
using ActionPtr = std::unique_ptr<PopplerAction, ActionFree>;

struct DestFree {
  void operator()(PopplerDest* dest) const { poppler_dest_free(dest); }
};
using DestPtr = std::unique_ptr<PopplerDest, DestFree>;

// Takes ownership of a gchar* returned by poppler: copies it, then frees the original; a null
// pointer gives an empty string.
std::string takeString(gchar* text) {
  if (!text) return {};
  std::string out(text);
  g_free(text);
  return out;
}

std::optional<std::string> trimmedOrAbsent(std::string text) {
  auto trimmed = formats::trimUtf8(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The 1-based page number a destination points at; nullopt when it cannot be resolved.
std::optional<int> destinationPage(PopplerDocument* document, const PopplerDest* dest) {
  if (!dest) return std::nullopt;
  // A named destination is looked up once. If the lookup yields another named or unknown
  // destination, it is not followed, so chains of names cannot loop.
  if (dest->type == POPPLER_DEST_NAMED) {
    if (!dest->named_dest) return std::nullopt;
    DestPtr found(poppler_document_find_dest(document, dest->named_dest));
    if (!found || found->type == POPPLER_DEST_NAMED || found->type == POPPLER_DEST_UNKNOWN) return std::nullopt;
    if (found->page_num < 1) return std::nullopt;
    return found->page_num;
  }
  // Page numbers are 1-based; anything below 1 counts as unresolved.
  if (dest->type == POPPLER_DEST_UNKNOWN || dest->page_num < 1) return std::nullopt;
  return dest->page_num;
}

// State of the depth-first walk. entries collects results in document order, and visited counts
// every item seen, including those with blank titles, against kMaxOutlineItems. limitWarned keeps
// the warning to one line per walk. pageStarts is borrowed by reference, so it must outlive the
// walk.
struct OutlineWalk {
  PopplerDocument* document;
  const std::vector<std::int64_t>& pageStarts;
  std::vector<BookTocEntry> entries;
  std::size_t visited = 0;
  bool limitWarned = false;

  // A trip on the item limit holds for every later call, because visited never decreases; a trip
  // on depth only stops the current branch, and shallower levels go on.
  bool overLimit(int level) {
    if (level <= kMaxOutlineDepth && visited < kMaxOutlineItems) return false;
    if (!limitWarned) log::warn("[formats] pdf outline too deep or too long; the rest is skipped");
    limitWarned = true;
    return true;
  }

  void walk(PopplerIndexIter* iter, int level) {
    // Uses do/while because a fresh iterator already points at the first item; each item's
    // children are walked before its next sibling.
    do {
      if (overLimit(level)) return;
      ++visited;
      ActionPtr action(poppler_index_iter_get_action(iter));
      std::string title = action && action->any.title ? action->any.title : "";
      auto trimmed = formats::trimUtf8(title);
      // An item with a blank title adds no entry, but its children are still walked at level + 1.
      if (!trimmed.empty()) {
        BookTocEntry entry{level, std::string(trimmed), std::nullopt};
        std::optional<int> page;
        if (action && action->type == POPPLER_ACTION_GOTO_DEST) page = destinationPage(document, action->goto_dest.dest);
        if (page) {
          auto index = static_cast<std::size_t>(*page - 1);
          // A page beyond the extracted pages falls back to offset 0. Example: with pageStarts {0,
          // 3}, a destination on page 2 gives index 1 and offset 3.
          entry.charOffset = index < pageStarts.size() ? pageStarts[index] : 0;
        } else {
          log::warn("[formats] pdf outline dest resolve failed: " + entry.title);
        }
        entries.push_back(std::move(entry));
      }
      IndexIterPtr child(poppler_index_iter_get_child(iter));
      if (child) walk(child.get(), level + 1);
    } while (poppler_index_iter_next(iter));
  }
};

}  // namespace

Result<ParseResult> parsePdf(std::string_view bytes) {
  // The GBytes wraps the caller's bytes without copying them, so those bytes must stay valid while
  // the document exists, which this function's scope ensures.
  GBytes* data = g_bytes_new_static(bytes.data(), bytes.size());
  GError* error = nullptr;
  DocumentPtr document(poppler_document_new_from_bytes(data, nullptr, &error));
  g_bytes_unref(data);
  if (!document) {
    // Only the encrypted error code in poppler's domain gets the password message. Other failures
    // pass poppler's own message through, or a generic one when there is none; the message is
    // copied before the error is freed.
    bool encrypted = error && error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED;
    std::string message = error && error->message ? error->message : "PDF document could not be opened";
    if (error) g_error_free(error);
    if (encrypted) return Error::of("PDF is password-protected — remove the password or try a different file");
    return Error::of(message);
  }

  // 1–2. Page texts, joined with "\n\n"; pageStarts[i] is where page i begins.
  ParseResult result;
  int pages = poppler_document_get_n_pages(document.get());
  std::vector<std::int64_t> pageStarts;
  // std::max keeps a negative page count from becoming a huge value in the unsigned conversion.
  pageStarts.reserve(static_cast<std::size_t>(std::max(pages, 0)));
  for (int i = 0; i < pages; ++i) {
    // The separator is appended before the offset is recorded, so each pageStarts entry points at
    // the page's first character, not at the separator.
    if (i > 0) result.text += u"\n\n";
    pageStarts.push_back(static_cast<std::int64_t>(result.text.size()));
    PagePtr page(poppler_document_get_page(document.get(), i));
    // A page that cannot be loaded still keeps its separator and start offset, so page indices
    // stay aligned with pageStarts.
    if (!page) continue;
    result.text += formats::decodeUtf8(takeString(poppler_page_get_text(page.get())));
  }
  std::size_t trimmedChars = formats::trim(result.text).size();
  log::info("[formats] pdf text extraction: chars=" + std::to_string(trimmedChars) +
            " pages=" + std::to_string(pages));
  // Text made only of white space, as on image-only pages, is an error; a single character is
  // enough to pass.
  if (trimmedChars == 0) return Error::of("PDF has no extractable text (scanned book?) — try a different file");

  // 3. Title and author (poppler reads the information dictionary when the document opens,
  // so an unreadable one simply comes back empty).
  result.title = trimmedOrAbsent(takeString(poppler_document_get_title(document.get())));
  result.author = trimmedOrAbsent(takeString(poppler_document_get_author(document.get())));

  // 4. Outline.
  IndexIterPtr outline(poppler_index_iter_new(document.get()));
  if (outline) {
    // The walk starts at level 1; result.toc stays absent if no item had a title that was
    // non-blank after trimming.
    OutlineWalk walk{document.get(), pageStarts, {}};
    walk.walk(outline.get(), 1);
    if (!walk.entries.empty()) result.toc = std::move(walk.entries);
  }
  return result;
}

}  // namespace orlavin
