#pragma once
// A strict XML reader for the documents inside an EPUB (container, package document, NCX,
// navigation document), built on libxml2 with network access, DTD loading and entity
// substitution off: malformed XML is refused and nothing outside the archive is ever read.
//
// Elements and attributes are found by their qualified names as written ("dc:title",
// "opf:scheme", "epub:type"), which is how most EPUB files are read in practice, or by
// namespace and local name where a document may bind its namespaces to any prefix (the
// package document: "<opf:manifest>" is as valid as "<manifest>").

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace orlavin::formats {

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// Parses a whole document. Fails with the parser's own message when the bytes are not
// well-formed XML. Safe to call from any thread.
Result<XmlDocument> parseXml(std::string_view bytes);

// The root element, or nullptr.
const xmlNode* rootElement(const XmlDocument& doc);

// "prefix:local" when the element has a prefix, else the local name.
std::string qualifiedName(const xmlNode* element);

// The namespace the element is in ("" when none, or when its prefix is unbound).
std::string_view namespaceUri(const xmlNode* element);
// Whether the element is `local` in namespace `uri`, whatever prefix the document wrote.
bool isElementNs(const xmlNode* element, std::string_view uri, std::string_view local);

// The element children named `name` (qualified), in document order.
std::vector<const xmlNode*> childElements(const xmlNode* element, std::string_view name);
// The first element child named `name`, or nullptr.
const xmlNode* firstChild(const xmlNode* element, std::string_view name);
// All element children, in document order.
std::vector<const xmlNode*> elementChildren(const xmlNode* element);

// The attribute with qualified name `name`; empty when missing. `present` tells them apart.
std::string attribute(const xmlNode* element, std::string_view name, bool* present = nullptr);
// The attribute `local` in namespace `uri`, whatever its prefix; empty when missing.
std::string attributeNs(const xmlNode* element, std::string_view uri, std::string_view local,
                        bool* present = nullptr);
bool hasAttributes(const xmlNode* element);

// The element's own text nodes (text and CDATA directly under it), concatenated; the text of
// child elements is not included.
std::string directText(const xmlNode* element);

}  // namespace orlavin::formats
