/*
 * String helpers that turn an href found in an EPUB document into an archive path. A caller takes
 * the directory of the document that holds the href and resolves the href against it. Stripping
 * the fragment and percent-decoding are separate steps, because resolveHref keeps "#..." and "%XX"
 * as they are.
 */
#include "core/formats/epub_paths.h"

#include <vector>

namespace orlavin::formats {

std::string directoryOf(std::string_view path) {
  // Only "/" counts as a separator, so "a\\b.opf" has no directory.
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash + 1));
}

std::string resolveHref(std::string_view directory, std::string_view href) {
  // A rooted href skips normalisation entirely: the directory is ignored and any "." or ".."
  // segments in it are kept.
  if (!href.empty() && href.front() == '/') return std::string(href.substr(1));
  std::string joined = std::string(directory) + std::string(href);
  // The segments are views into `joined`, so they must be used before `joined` goes out of scope.
  std::vector<std::string_view> segments;
  std::string_view rest = joined;
  while (true) {
    auto slash = rest.find('/');
    // With no slash left, substr takes the rest; a trailing "/" gives an empty last segment, which
    // is dropped below.
    std::string_view segment = rest.substr(0, slash);
    if (segment == "..") {
      // ".." with nothing to remove is ignored, so "OEBPS/" + "../../x" gives "x".
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out;
  for (auto segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

std::string_view withoutFragment(std::string_view path) { return path.substr(0, path.find('#')); }

std::string percentDecode(std::string_view path) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Two digits must follow the "%"; "100%" and "a%4" are copied unchanged.
    if (path[i] == '%' && i + 2 < path.size()) {
      int hi = hex(path[i + 1]);
      int lo = hex(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // Each pair becomes one byte, e.g. "%2E" gives 2*16+14 = 46, which is '.'; the UTF-8 byte
        // sequences this produces are not checked.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

}  // namespace orlavin::formats
