#include "core/layout/reader_state.h"

#include <nlohmann/json.hpp>

#include "core/text/text_chars.h"
#include "core/text/text_json.h"

namespace orlavin::layout {

std::string_view paginationStateName(PaginationState state) {
  switch (state) {
    case PaginationState::Idle: return "idle";
    case PaginationState::Building: return "building";
    case PaginationState::Ready: return "ready";
  }
  return "";
}

namespace {

template <class T, class F>
nlohmann::json orNull(const std::optional<T>& value, F convert) {
  return value ? convert(*value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json readerChangeJson(const ReaderState& s, ReaderFields changed) {
  nlohmann::json out = nlohmann::json::object();
  if (changed & field::kPaginationState) out["paginationState"] = paginationStateName(s.paginationState);
  if (changed & field::kTotalPages) out["totalPages"] = orNull(s.totalPages, [](int v) { return nlohmann::json(v); });
  if (changed & field::kPageIndex) {
    out["pageIndex"] = orNull(s.pageIndex, [](const PageIndex& index) {
      auto pages = nlohmann::json::array();
      for (const auto& b : index.pages) {
        pages.push_back({{"pageNumber", b.pageNumber}, {"firstSentenceIdx", b.firstSentenceIdx}, {"rawStart", b.rawStart}});
      }
      return pages;
    });
  }
  if (changed & field::kCompileProgress) {
    out["compileProgress"] = orNull(s.compileProgress, [](const text::CompileProgress& p) { return nlohmann::json(p); });
  }
  if (changed & field::kCachedLayoutKey) {
    out["cachedLayoutKey"] = orNull(s.cachedLayoutKey, [](const LayoutKey& k) {
      return nlohmann::json{
          {"fontSize", k.fontSize}, {"pageWidth", k.pageWidth}, {"pageHeight", k.pageHeight}, {"fontFamily", k.fontFamily}};
    });
  }
  if (changed & field::kCurrentPage) {
    out["currentPage"] = orNull(s.currentPage, [](const Page& p) {
      auto sentences = nlohmann::json::array();
      for (const auto& sentence : p.sentences) sentences.push_back(sentence);
      return nlohmann::json{{"pageNumber", p.pageNumber},     {"rawStart", p.rawStart},
                            {"rawEnd", p.rawEnd},             {"displayStart", p.displayStart},
                            {"displayEnd", p.displayEnd},     {"displayText", text::toUtf8(p.displayText)},
                            {"sentences", std::move(sentences)}};
    });
    out["classifiedParagraphs"] = classifiedParagraphsJson(s.classifiedParagraphs);
  }
  if (changed & field::kToc) {
    auto toc = nlohmann::json::array();
    for (const auto& e : s.toc) toc.push_back(e);
    out["toc"] = std::move(toc);
  }
  return out;
}

nlohmann::json classifiedParagraphsJson(const std::vector<text::ClassifiedParagraph>& paragraphs) {
  auto out = nlohmann::json::array();
  for (const auto& p : paragraphs) {
    out.push_back({{"type", p.type == text::ParagraphType::Heading ? "heading" : "normal"},
                   {"display", text::toUtf8(p.display)},
                   {"pageDisplayStart", p.pageDisplayStart},
                   {"prevIsHeading", p.prevIsHeading}});
  }
  return out;
}

}  // namespace orlavin::layout
