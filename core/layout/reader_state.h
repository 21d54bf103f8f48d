#pragma once
// What the reading screen shows of the pagination, owned by the reader controller and
// published field by field: every change is one event carrying the changed fields, and
// fields that change together (the ready state's total, index, state and layout; a page and
// its paragraphs) arrive in one event.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/layout/page.h"
#include "core/text/compile_progress.h"
#include "core/text/paragraphs.h"
#include "core/text/toc_types.h"

namespace orlavin::layout {

enum class PaginationState { Idle, Building, Ready };
std::string_view paginationStateName(PaginationState state);  // "idle", "building", "ready"

struct ReaderState {
  PaginationState paginationState = PaginationState::Idle;
  std::optional<int> totalPages;
  std::optional<PageIndex> pageIndex;
  std::optional<text::CompileProgress> compileProgress;
  std::optional<LayoutKey> cachedLayoutKey;
  std::optional<Page> currentPage;  // none until the first page is shown, and during repagination
  std::vector<text::ClassifiedParagraph> classifiedParagraphs;  // of currentPage
  std::vector<text::TocEntry> toc;
};

// Bits naming the changed fields of one event.
using ReaderFields = std::uint32_t;
namespace field {
inline constexpr ReaderFields kPaginationState = 1u << 0;
inline constexpr ReaderFields kTotalPages = 1u << 1;
inline constexpr ReaderFields kPageIndex = 1u << 2;
inline constexpr ReaderFields kCompileProgress = 1u << 3;
inline constexpr ReaderFields kCachedLayoutKey = 1u << 4;
inline constexpr ReaderFields kCurrentPage = 1u << 5;  // with classifiedParagraphs
inline constexpr ReaderFields kToc = 1u << 6;
inline constexpr ReaderFields kAll = (1u << 7) - 1;
}  // namespace field

using ReaderListener = std::function<void(const ReaderState& state, ReaderFields changed)>;

}  // namespace orlavin::layout
