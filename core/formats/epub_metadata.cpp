/*
 * Reads title, author, ISBN and cover id from an EPUB package's metadata element. Every lookup
 * goes through field, which prefers Dublin Core children and falls back to package-namespace or
 * unprefixed ones. A value is the trimmed own text of the first matching element, and blank text
 * counts as absent.
 */
#include "core/formats/epub_metadata.h"

#include <vector>

#include "core/formats/epub_package.h"
#include "core/formats/utf.h"
#include "core/formats/xml_tree.h"

namespace orlavin {

namespace {

using formats::attribute;
using formats::directText;
using formats::hasAttributes;
using formats::trimUtf8;

// The fallback runs only when no Dublin Core element exists at all. So a "dc:" element wins even
// when a bare one comes before it.
std::vector<const xmlNode*> field(const xmlNode* metadata, std::string_view bare) {
  auto elements = formats::dublinCoreChildren(metadata, bare);
  if (elements.empty()) elements = formats::packageChildren(metadata, bare);
  return elements;
}

std::optional<std::string> firstText(const xmlNode* metadata, std::string_view bare) {
  auto elements = field(metadata, bare);
  if (elements.empty()) return std::nullopt;
  // Only the first element is read. If it is blank, the value is absent even when a later element
  // has text.
  std::string own = directText(elements.front());
  auto text = trimUtf8(own);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// The value after an "isbn:" prefix (any case), trimmed; nullopt when there is no prefix.
std::optional<std::string> afterIsbnPrefix(std::string_view text) {
  text = trimUtf8(text);
  // Five is the length of "isbn:". Because the prefix must lead the trimmed text, "urn:isbn:123"
  // does not count.
  if (text.size() < 5 || !formats::equalsIgnoreAsciiCase(text.substr(0, 5), "isbn:")) return std::nullopt;
  return std::string(trimUtf8(text.substr(5)));
}

std::optional<std::string> findIsbn(const xmlNode* metadata) {
  for (const xmlNode* identifier : field(metadata, "identifier")) {
    std::string text = directText(identifier);
    // The scheme lookups run in order: package namespace, then "opf:scheme" as written, then plain
    // "scheme". Each later one is tried only when the earlier attribute is absent, so
    // opf:scheme="UUID" keeps a plain scheme="ISBN" from counting.
    if (hasAttributes(identifier)) {
      bool present = false;
      std::string scheme = formats::attributeNs(identifier, formats::kOpfNamespace, "scheme", &present);
      if (!present) scheme = attribute(identifier, "opf:scheme", &present);
      if (!present) scheme = attribute(identifier, "scheme");
      auto value = trimUtf8(text);
      // A matching scheme with blank text does not return. The same identifier may still match by
      // prefix below, and later identifiers are tried after it.
      if (formats::equalsIgnoreAsciiCase(scheme, "ISBN") && !value.empty()) return std::string(value);
    }
    if (auto value = afterIsbnPrefix(text)) return value;
  }
  return std::nullopt;
}

}  // namespace

EpubMetadata readEpubMetadata(const xmlNode* metadata) {
  EpubMetadata out;
  if (!metadata) return out;
  out.title = firstText(metadata, "title");
  out.author = firstText(metadata, "creator");
  out.isbn = findIsbn(metadata);
  // An identifier written "isbn:" with nothing after it returns an empty string and ends the
  // search. That empty value is dropped here, so the book has no ISBN.
  if (out.isbn && out.isbn->empty()) out.isbn.reset();
  // The loop stops at the first meta named "cover" even when its content is empty, which leaves
  // coverId unset.
  for (const xmlNode* meta : field(metadata, "meta")) {
    if (attribute(meta, "name") == "cover") {
      std::string id = attribute(meta, "content");
      if (!id.empty()) out.coverId = std::move(id);
      break;
    }
  }
  return out;
}

}  // namespace orlavin
