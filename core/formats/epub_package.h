#pragma once
// Element names of the package document. EPUB 2 lets a package document bind the package
// namespace to a prefix ("<opf:package>", "<opf:manifest>") and Dublin Core to any prefix,
// and real files do both, so elements are matched by namespace and local name. An element
// written without a prefix still matches by its name alone, whatever its namespace, and a
// "dc:" element by its written name, so documents that declare no namespaces (or a wrong
// one) read as they always did.

#include <libxml/tree.h>

#include <string_view>
#include <vector>

namespace orlavin::formats {

inline constexpr std::string_view kOpfNamespace = "http://www.idpf.org/2007/opf";
inline constexpr std::string_view kDublinCoreNamespace = "http://purl.org/dc/elements/1.1/";

// `local` of the package namespace under any prefix, or `local` written without a prefix.
bool isPackageElement(const xmlNode* element, std::string_view local);
// The element children that are package element `local`, in document order.
std::vector<const xmlNode*> packageChildren(const xmlNode* parent, std::string_view local);
// The first of them, or nullptr.
const xmlNode* packageChild(const xmlNode* parent, std::string_view local);
// The element children that are Dublin Core `local` under any prefix, or written "dc:local".
std::vector<const xmlNode*> dublinCoreChildren(const xmlNode* parent, std::string_view local);

}  // namespace orlavin::formats
