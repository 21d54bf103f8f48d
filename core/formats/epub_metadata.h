#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>

namespace orlavin {

struct EpubMetadata {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> isbn;
  std::optional<std::string> coverId;  // manifest id named by <meta name="cover">
};

// Reads the package document's metadata element (nullptr gives nothing). Each field is looked
// up as a Dublin Core element first (in its namespace under any prefix, or written "dc:"),
// then under its bare name (written without a prefix, or in the package namespace):
//  - title and author: the first title / creator element's own text, trimmed;
//  - isbn: the first identifier that is "isbn:…" (any case; the rest, trimmed), or that has an
//    "scheme" attribute in the package namespace (else one written "opf:scheme", else a plain
//    "scheme") equal to "ISBN" in any case and non-empty text;
//  - coverId: the content attribute of the first meta element named "cover".
EpubMetadata readEpubMetadata(const xmlNode* metadata);

}  // namespace orlavin
