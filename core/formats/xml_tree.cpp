/*
 * Wraps libxml2 for strict XML reading: parseXml initialises the library once, parses from memory
 * with network access off and no entity substitution, and refuses anything not well-formed. The
 * other helpers are read-only walks over the node tree it returns. They match children and
 * attributes by qualified name as written, or by namespace URI and local name, and they join text
 * and CDATA content. Every helper that takes a node, except qualifiedName, gives an empty or false
 * result for nullptr.
 */
#include "core/formats/xml_tree.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>

#include "core/formats/utf.h"

namespace orlavin::formats {

namespace {

// A default namespace has no prefix, so elements in it come out bare, just like elements in no
// namespace.
std::string nameWithPrefix(const xmlNs* ns, const xmlChar* name) {
  std::string out;
  if (ns && ns->prefix) {
    out = reinterpret_cast<const char*>(ns->prefix);
    out += ':';
  }
  out += reinterpret_cast<const char*>(name);
  return out;
}

std::string_view text(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

std::string attributeValue(const xmlAttr* attr) {
  std::string value;
  for (const xmlNode* part = attr->children; part; part = part->next)
    if ((part->type == XML_TEXT_NODE || part->type == XML_CDATA_SECTION_NODE) && part->content)
      value += reinterpret_cast<const char*>(part->content);
  return value;
}

struct ParserCtxtFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

}  // namespace

Result<XmlDocument> parseXml(std::string_view bytes) {
  static std::once_flag once;
  // call_once runs xmlInitParser a single time, even when the first calls arrive from several
  // threads together.
  std::call_once(once, [] { xmlInitParser(); });
  // The length goes to libxml2 as an int, so larger buffers are refused before the cast.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return Error::of("XML document too large");

  std::unique_ptr<xmlParserCtxt, ParserCtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) return Error::of("out of memory");
  // No XML_PARSE_NOENT (no entity substitution), no XML_PARSE_DTDLOAD (no external subset),
  // XML_PARSE_NONET (no network even if a loader were asked): external entities stay unread.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  xmlDoc* doc = xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kOptions);
  // The document is kept only if the context also reports it well-formed; otherwise it is freed
  // here, as nothing else owns it yet.
  if (!doc || !ctxt->wellFormed) {
    if (doc) xmlFreeDoc(doc);
    const xmlError* error = xmlCtxtGetLastError(ctxt.get());
    // The parser's message is trimmed of surrounding white space such as a trailing newline;
    // without a message, a fixed text is used.
    std::string message = error && error->message ? std::string(trimUtf8(std::string_view(error->message))) : "malformed XML";
    return Error::of(std::move(message));
  }
  return XmlDocument(doc);
}

const xmlNode* rootElement(const XmlDocument& doc) { return doc ? xmlDocGetRootElement(doc.get()) : nullptr; }

std::string qualifiedName(const xmlNode* element) { return nameWithPrefix(element->ns, element->name); }

std::string_view namespaceUri(const xmlNode* element) {
  return element && element->ns ? text(element->ns->href) : std::string_view();
}

bool isElementNs(const xmlNode* element, std::string_view uri, std::string_view local) {
  return element && element->type == XML_ELEMENT_NODE && element->ns && namespaceUri(element) == uri &&
         text(element->name) == local;
}

std::vector<const xmlNode*> elementChildren(const xmlNode* element) {
  std::vector<const xmlNode*> out;
  if (!element) return out;
  for (const xmlNode* child = element->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) out.push_back(child);
  return out;
}

std::vector<const xmlNode*> childElements(const xmlNode* element, std::string_view name) {
  std::vector<const xmlNode*> out;
  if (!element) return out;
  // Matching is on the written qualified name, so "opf:item" never matches "item"; isElementNs
  // gives the prefix-free test.
  for (const xmlNode* child = element->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && qualifiedName(child) == name) out.push_back(child);
  return out;
}

const xmlNode* firstChild(const xmlNode* element, std::string_view name) {
  if (!element) return nullptr;
  for (const xmlNode* child = element->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && qualifiedName(child) == name) return child;
  return nullptr;
}

std::string attribute(const xmlNode* element, std::string_view name, bool* present) {
  if (present) *present = false;
  if (!element) return {};
  for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
    // The first attribute with that name wins, and `present` is set only then, so an empty value
    // and a missing attribute can be told apart.
    if (nameWithPrefix(attr->ns, attr->name) != name) continue;
    if (present) *present = true;
    return attributeValue(attr);
  }
  return {};
}

std::string attributeNs(const xmlNode* element, std::string_view uri, std::string_view local, bool* present) {
  if (present) *present = false;
  if (!element) return {};
  for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
    // An unprefixed attribute has no namespace, so it never matches here, even on an element in
    // `uri`.
    if (!attr->ns || text(attr->ns->href) != uri || text(attr->name) != local) continue;
    if (present) *present = true;
    return attributeValue(attr);
  }
  return {};
}

bool hasAttributes(const xmlNode* element) { return element && element->properties; }

std::string directText(const xmlNode* element) {
  std::string out;
  if (!element) return out;
  for (const xmlNode* child = element->children; child; child = child->next)
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
      out += reinterpret_cast<const char*>(child->content);
  return out;
}

}  // namespace orlavin::formats
