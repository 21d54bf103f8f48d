/*
 * Finds package-document children by namespace and local name. An unprefixed element also matches
 * by its bare name, and a Dublin Core element also matches when written "dc:" plus the name. All
 * the list functions filter elementChildren through childrenWhere, so results keep document order.
 */
#include "core/formats/epub_package.h"

#include <string>

#include "core/formats/xml_tree.h"

namespace orlavin::formats {

namespace {

// Keeps, in document order, the element children for which match returns true.
template <typename Match>
std::vector<const xmlNode*> childrenWhere(const xmlNode* parent, Match match) {
  std::vector<const xmlNode*> out;
  for (const xmlNode* child : elementChildren(parent))
    if (match(child)) out.push_back(child);
  return out;
}

}  // namespace

bool isPackageElement(const xmlNode* element, std::string_view local) {
  // A null element never matches. The written name is compared with the bare local name, so an
  // unprefixed element matches in any namespace, but "x:package" in another namespace does not.
  return element && (isElementNs(element, kOpfNamespace, local) || qualifiedName(element) == local);
}

std::vector<const xmlNode*> packageChildren(const xmlNode* parent, std::string_view local) {
  return childrenWhere(parent, [local](const xmlNode* e) { return isPackageElement(e, local); });
}

const xmlNode* packageChild(const xmlNode* parent, std::string_view local) {
  if (!parent) return nullptr;
  // Walks the raw child list and stops at the first match instead of building the whole vector. A
  // null parent gives nullptr.
  for (const xmlNode* child = parent->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && isPackageElement(child, local)) return child;
  return nullptr;
}

std::vector<const xmlNode*> dublinCoreChildren(const xmlNode* parent, std::string_view local) {
  // The name is built once per call and captured by reference. The lambda runs only inside
  // childrenWhere, while written still exists.
  const std::string written = "dc:" + std::string(local);
  return childrenWhere(parent, [local, &written](const xmlNode* e) {
    return isElementNs(e, kDublinCoreNamespace, local) || qualifiedName(e) == written;
  });
}

}  // namespace orlavin::formats
