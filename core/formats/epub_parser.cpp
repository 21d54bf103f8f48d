#include "core/formats/epub_parser.h"

#include <unordered_map>
#include <vector>

#include "core/formats/epub_metadata.h"
#include "core/formats/epub_package.h"
#include "core/formats/epub_paths.h"
#include "core/formats/epub_toc.h"
#include "core/formats/html_strip.h"
#include "core/formats/utf.h"
#include "core/formats/xml_tree.h"
#include "core/formats/zip_archive.h"
#include "core/log/log_facility.h"

namespace orlavin {

namespace {

using formats::attribute;
using formats::firstChild;
using formats::ZipArchive;

struct ManifestItem {
  std::string id;
  std::string path;
  std::string mediaType;
  std::string properties;
};

// Manifest entries in document order; a later duplicate id replaces the values of the
// earlier entry but keeps its place.
struct Manifest {
  std::vector<ManifestItem> items;
  std::unordered_map<std::string, std::size_t> byId;

  const ManifestItem* find(const std::string& id) const {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : &items[it->second];
  }
};

// A required document: a missing entry has its own message, other failures carry the reader's.
Result<std::string> readRequired(ZipArchive& archive, const std::string& path) {
  auto read = archive.read(path);
  if (read.ok()) return std::move(read.data);
  if (read.error->kind == ZipArchive::ReadFailure::Missing) return Error::of("epub: missing zip entry " + path);
  return Error::of(read.error->message);
}

// Manifest hrefs are URLs and may be percent-encoded ("chapter%201.xhtml") while the archive
// stores the plain name: the decoded path is used when only that one exists.
std::string locateInArchive(const ZipArchive& archive, std::string path) {
  if (archive.contains(path)) return path;
  std::string decoded = formats::percentDecode(path);
  if (decoded != path && archive.contains(decoded)) return decoded;
  return path;
}

Manifest readManifest(const ZipArchive& archive, const xmlNode* package, const std::string& packageDir) {
  Manifest manifest;
  for (const xmlNode* item : formats::packageChildren(formats::packageChild(package, "manifest"), "item")) {
    bool hasId = false;
    bool hasHref = false;
    std::string id = attribute(item, "id", &hasId);
    std::string href = attribute(item, "href", &hasHref);
    if (!hasId || !hasHref) continue;
    ManifestItem entry{id, locateInArchive(archive, formats::resolveHref(packageDir, href)),
                       attribute(item, "media-type"), attribute(item, "properties")};
    auto [it, inserted] = manifest.byId.emplace(id, manifest.items.size());
    if (inserted) manifest.items.push_back(std::move(entry));
    else manifest.items[it->second] = std::move(entry);
  }
  return manifest;
}

std::string coverExtension(std::string_view mediaType) {
  if (mediaType == "image/png") return "png";
  if (mediaType == "image/gif") return "gif";
  if (mediaType == "image/webp") return "webp";
  return "jpg";
}

// SVG is a document that can carry script and outside references, not a picture: a cover is
// kept only when it is a raster image. A named SVG cover is skipped (the book then has no
// cover unless another candidate is raster), and so is anything whose bytes read as markup
// whatever type the manifest claims.
bool isVectorCover(const ManifestItem& item) {
  const std::string type = formats::asciiLower(item.mediaType);
  const std::string path = formats::asciiLower(item.path);
  auto endsWith = [&](std::string_view suffix) {
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return type.find("svg") != std::string::npos || endsWith(".svg") || endsWith(".svgz");
}

bool looksLikeMarkup(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && bytes[first] == '<';
}

bool containsIgnoreCase(std::string_view text, std::string_view word) {
  return formats::asciiLower(text).find(word) != std::string::npos;
}

// Whether the space-separated `properties` list holds `token`.
bool hasPropertyToken(std::string_view properties, std::string_view token) {
  std::size_t pos = 0;
  while (pos < properties.size()) {
    std::size_t end = properties.find_first_of(" \t\r\n", pos);
    if (end == std::string_view::npos) end = properties.size();
    if (properties.substr(pos, end - pos) == token) return true;
    pos = end + 1;
  }
  return false;
}

bool isImage(const ManifestItem& item) { return item.mediaType.rfind("image/", 0) == 0; }

Result<std::optional<BookCover>> findCover(ZipArchive& archive, const Manifest& manifest,
                                           const std::optional<std::string>& coverId) {
  std::vector<const ManifestItem*> candidates;
  auto add = [&](const ManifestItem* item) {
    if (isVectorCover(*item)) return;
    for (const ManifestItem* c : candidates)
      if (c->id == item->id) return;
    candidates.push_back(item);
  };
  if (coverId)
    if (const ManifestItem* named = manifest.find(*coverId)) add(named);
  for (const auto& item : manifest.items)
    if (isImage(item) && (containsIgnoreCase(item.id, "cover") || containsIgnoreCase(item.path, "cover")))
      add(&item);
  if (candidates.empty()) {
    const ManifestItem* onlyImage = nullptr;
    std::size_t images = 0;
    for (const auto& item : manifest.items)
      if (isImage(item) && !isVectorCover(item)) ++images, onlyImage = &item;
    if (images == 1) add(onlyImage);
  }
  for (const ManifestItem* candidate : candidates) {
    if (archive.statedSize(candidate->path) == 0) continue;
    auto read = archive.read(candidate->path);
    if (!read.ok()) {
      if (read.error->kind == ZipArchive::ReadFailure::OverBudget) return Error::of(read.error->message);
      continue;
    }
    if (read.data.empty() || looksLikeMarkup(read.data)) continue;
    return std::optional<BookCover>(BookCover{std::move(read.data), coverExtension(candidate->mediaType)});
  }
  return std::optional<BookCover>();
}

}  // namespace

Result<ParseResult> parseEpub(std::string_view bytes, formats::ZipLimits limits) {
  ORLAVIN_TRY(ZipArchive archive, ZipArchive::open(bytes, limits));

  // 1. Container: where the package document is.
  ORLAVIN_TRY(std::string containerBytes, readRequired(archive, "META-INF/container.xml"));
  ORLAVIN_TRY(formats::XmlDocument container, formats::parseXml(containerBytes));
  const xmlNode* containerRoot = formats::rootElement(container);
  std::string packagePath;
  if (containerRoot && formats::qualifiedName(containerRoot) == "container")
    packagePath = attribute(firstChild(firstChild(containerRoot, "rootfiles"), "rootfile"), "full-path");
  if (packagePath.empty()) return Error::of("epub: container.xml missing rootfile");
  std::string packageDir = formats::directoryOf(packagePath);

  // 2–3. Package document: manifest and spine. Another root than "package" (unprefixed, or in
  // the package namespace under any prefix) leaves both empty, and the book then fails for
  // want of text.
  ORLAVIN_TRY(std::string packageBytes, readRequired(archive, packagePath));
  ORLAVIN_TRY(formats::XmlDocument packageDoc, formats::parseXml(packageBytes));
  const xmlNode* package = formats::rootElement(packageDoc);
  if (package && !formats::isPackageElement(package, "package")) package = nullptr;
  Manifest manifest = readManifest(archive, package, packageDir);
  const xmlNode* spineNode = formats::packageChild(package, "spine");
  std::vector<const ManifestItem*> spine;
  for (const xmlNode* itemref : formats::packageChildren(spineNode, "itemref"))
    if (const ManifestItem* item = manifest.find(attribute(itemref, "idref"))) spine.push_back(item);

  // 4. Metadata.
  EpubMetadata metadata = readEpubMetadata(formats::packageChild(package, "metadata"));

  // 5. Table-of-contents sources.
  const ManifestItem* ncx = manifest.find(attribute(spineNode, "toc"));
  const ManifestItem* nav = nullptr;
  for (const auto& item : manifest.items) {
    if (item.mediaType == "application/xhtml+xml" && containsIgnoreCase(item.path, "nav")) {
      nav = &item;
      break;
    }
  }
  // EPUB 3 marks its navigation document with the "nav" property, whatever its file is called
  // ("toc.xhtml" is common); it is read when the document found by name yields nothing.
  const ManifestItem* navByProperty = nullptr;
  for (const auto& item : manifest.items) {
    if (hasPropertyToken(item.properties, "nav")) {
      navByProperty = &item;
      break;
    }
  }
  if (navByProperty == nav) navByProperty = nullptr;

  // 6. Chapter texts, and where each spine item's text begins in the raw content.
  ParseResult result;
  std::unordered_map<std::string, std::int64_t> chapterStart;
  std::size_t chapters = 0;
  for (const ManifestItem* item : spine) {
    auto read = archive.read(item->path);
    if (!read.ok()) {
      if (read.error->kind == ZipArchive::ReadFailure::OverBudget) return Error::of(read.error->message);
      log::warn("[formats] epub chapter read failed: id=" + item->id + " path=" + item->path + " error=" +
                read.error->message);
      continue;
    }
    if (chapters > 0) result.text += u"\n\n";
    chapterStart.emplace(item->path, static_cast<std::int64_t>(result.text.size()));
    result.text += stripHtml(formats::decodeUtf8(read.data));
    ++chapters;
  }

  // 7. Too little text: a scanned or image-only book.
  std::size_t trimmedChars = formats::trim(result.text).size();
  log::info("[formats] epub text extraction: chars=" + std::to_string(trimmedChars) +
            " chapters=" + std::to_string(chapters));
  if (trimmedChars < kMinTextChars)
    return Error::of("EPUB has no extractable text (scanned book?) — try a different format");

  // 8. Table of contents: the NCX, else the navigation document; entries map to the start of
  // their spine item's text.
  std::vector<EpubTocItem> items;
  if (ncx) items = readNcxToc(archive, ncx->path);
  if (items.empty() && nav) items = readNavToc(archive, nav->path);
  if (items.empty() && navByProperty) items = readNavToc(archive, navByProperty->path);
  std::vector<BookTocEntry> toc;
  for (const auto& item : items) {
    std::string path(formats::withoutFragment(item.path));
    auto start = chapterStart.find(path);
    if (start == chapterStart.end()) start = chapterStart.find(formats::percentDecode(path));
    if (start == chapterStart.end()) continue;
    toc.push_back({item.level, item.title, start->second});
  }
  if (!toc.empty()) result.toc = std::move(toc);

  // 9. Cover.
  ORLAVIN_TRY(result.cover, findCover(archive, manifest, metadata.coverId));

  // 10.
  result.title = std::move(metadata.title);
  result.author = std::move(metadata.author);
  result.isbn = std::move(metadata.isbn);
  return result;
}

}  // namespace orlavin
