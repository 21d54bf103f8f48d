/*
 * Both EPUB table-of-contents documents are read into one flat list of items. readDocument loads
 * and parses either file. A Walk then collects items depth first: NCX navPoints, or the ol/li
 * lists inside toc nav elements of an HTML body. It resolves each target against the directory of
 * the table-of-contents file. Item order follows document order, and each item keeps its nesting
 * level.
 */
#include "core/formats/epub_toc.h"

#include "core/formats/epub_paths.h"
#include "core/formats/utf.h"
#include "core/formats/xml_tree.h"
#include "core/log/log_facility.h"

namespace orlavin {

namespace {

using formats::attribute;
using formats::childElements;
using formats::directText;
using formats::firstChild;
using formats::trimUtf8;

// This state is shared by one walk over one document: the base directory, the items in the order
// they were found, and whether the depth warning has been logged.
struct Walk {
  std::string directory;
  std::vector<EpubTocItem> items;
  bool depthWarned = false;

  // Level kMaxTocDepth is still walked and the level after it is refused; the warning is logged
  // once per document, while every refused branch returns.
  bool tooDeep(int level) {
    if (level <= kMaxTocDepth) return false;
    if (!depthWarned) log::warn("[formats] epub table of contents nested too deep; deeper entries skipped");
    depthWarned = true;
    return true;
  }
};

void walkNavPoints(Walk& walk, const xmlNode* parent, int level) {
  if (walk.tooDeep(level)) return;
  for (const xmlNode* point : childElements(parent, "navPoint")) {
    // The label is the text of navLabel/text; surrounding whitespace is trimmed before the
    // emptiness check.
    std::string labelText = directText(firstChild(firstChild(point, "navLabel"), "text"));
    std::string_view label = trimUtf8(labelText);
    std::string src = attribute(firstChild(point, "content"), "src");
    if (!label.empty() && !src.empty())
      walk.items.push_back({std::string(label), formats::resolveHref(walk.directory, src), level});
    // Children are visited even when this point gave no item, so their level counts every ancestor
    // point.
    walkNavPoints(walk, point, level + 1);
  }
}

void walkNavList(Walk& walk, const xmlNode* ol, int level) {
  if (walk.tooDeep(level)) return;
  for (const xmlNode* li : childElements(ol, "li")) {
    const xmlNode* a = firstChild(li, "a");
    std::string href = attribute(a, "href");
    std::string text = directText(a);
    std::string_view title = trimUtf8(text);
    if (!href.empty() && !title.empty())
      walk.items.push_back({std::string(title), formats::resolveHref(walk.directory, href), level});
    // Only an ol directly under the li is followed; lists deeper inside the li are not.
    for (const xmlNode* nested : childElements(li, "ol")) walkNavList(walk, nested, level + 1);
  }
}

bool isTocNav(const xmlNode* nav) {
  return attribute(nav, "epub:type") == "toc" || attribute(nav, "role") == "doc-toc";
}

void findTocNavs(Walk& walk, const xmlNode* element, int depth) {
  // Recursion depth here counts element nesting from body, which is separate from the TOC level
  // limit.
  if (depth > 256) return;  // the XML reader refuses deeper documents; kept as a guard
  for (const xmlNode* child : formats::elementChildren(element)) {
    if (formats::qualifiedName(child) == "nav") {
      if (isTocNav(child))
        for (const xmlNode* ol : childElements(child, "ol")) walkNavList(walk, ol, 1);
      // A nav element is never descended into, so a toc nav nested inside another nav is not
      // found.
      continue;
    }
    findTocNavs(walk, child, depth + 1);
  }
}

std::optional<formats::XmlDocument> readDocument(formats::ZipArchive& archive, std::string_view path,
                                                 std::string_view failureLog) {
  auto bytes = archive.read(path);
  // A read failure returns nothing without logging; only parse failures warn.
  if (!bytes.ok()) return std::nullopt;
  auto doc = formats::parseXml(bytes.data);
  if (!doc.ok()) {
    log::warn("[formats] " + std::string(failureLog) + ": " + std::string(path) + ": " + doc.error().message);
    return std::nullopt;
  }
  return std::move(doc).value();
}

}  // namespace

std::vector<EpubTocItem> readNcxToc(formats::ZipArchive& archive, std::string_view ncxPath) {
  auto doc = readDocument(archive, ncxPath, "epub NCX parse failed");
  if (!doc) return {};
  const xmlNode* root = formats::rootElement(*doc);
  if (!root || formats::qualifiedName(root) != "ncx") return {};
  // The directory comes from the TOC file's own path, so "OEBPS/toc.ncx" resolves its src values
  // under "OEBPS/".
  Walk walk{formats::directoryOf(ncxPath)};
  walkNavPoints(walk, firstChild(root, "navMap"), 1);
  return std::move(walk.items);
}

std::vector<EpubTocItem> readNavToc(formats::ZipArchive& archive, std::string_view navPath) {
  auto doc = readDocument(archive, navPath, "epub nav doc parse failed");
  if (!doc) return {};
  const xmlNode* root = formats::rootElement(*doc);
  if (!root || formats::qualifiedName(root) != "html") return {};
  Walk walk{formats::directoryOf(navPath)};
  findTocNavs(walk, firstChild(root, "body"), 0);
  return std::move(walk.items);
}

}  // namespace orlavin
