/*
 * Reads asset files from a directory, after checking that the path is absolute, uses no backslash
 * or NUL, and names no empty, "." or ".." segment, so the joined file stays under the root.
 */
#include "core/measure/font_source.h"

#include <fstream>
#include <iterator>

namespace orlavin::measure {
namespace {

bool safeAssetPath(std::string_view path) {
  if (path.size() < 2 || path.front() != '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  std::size_t i = 1;
  // Splits the path at each slash. A trailing slash leaves i at size, so the last, empty segment
  // is still checked and refused, as with "/assets/".
  while (i <= path.size()) {
    const std::size_t j = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == "." || part == "..") return false;
    i = j + 1;
  }
  return true;
}

}  // namespace

Result<std::string> DirectoryFontSource::read(std::string_view assetPath) const {
  if (!safeAssetPath(assetPath)) return Error::of("font source: refused asset path \"" + std::string(assetPath) + "\"");
  // The leading slash is dropped so the path joins below root_ instead of replacing it, as an
  // absolute right operand would.
  const std::filesystem::path file = root_ / std::filesystem::path(assetPath.substr(1));
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error::of("font source: cannot open " + file.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Error::of("font source: cannot read " + file.string());
  return bytes;
}

}  // namespace orlavin::measure
