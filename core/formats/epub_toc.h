#pragma once
// The two table-of-contents documents an EPUB may carry: the NCX (EPUB 2) and the navigation
// document (EPUB 3). Both are read by the strict XML reader; a document that cannot be read
// yields nothing, one that cannot be parsed yields nothing and logs a warning.

#include <string>
#include <string_view>
#include <vector>

#include "core/formats/zip_archive.h"

namespace orlavin {

struct EpubTocItem {
  std::string title;  // trimmed
  std::string path;   // archive path, resolved against the document's directory; may keep a fragment
  int level = 1;

  friend bool operator==(const EpubTocItem&, const EpubTocItem&) = default;
};

// Nested lists deeper than this are not followed (hostile files nest without end).
inline constexpr int kMaxTocDepth = 64;

// ncx / navMap / navPoint, depth first from level 1: a point with a label text and a content
// src yields an item; its child points are visited at level + 1 either way.
std::vector<EpubTocItem> readNcxToc(formats::ZipArchive& archive, std::string_view ncxPath);

// Every nav element in the body whose "epub:type" is "toc" or whose "role" is "doc-toc":
// each ol / li whose a element has an href and its own text yields an item; an ol nested in
// an li is walked at level + 1.
std::vector<EpubTocItem> readNavToc(formats::ZipArchive& archive, std::string_view navPath);

}  // namespace orlavin
