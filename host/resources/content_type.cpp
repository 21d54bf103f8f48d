/*
 * Maps a file path to a content type by the extension of its last path component, ignoring the
 * extension's letter case; a path with no matching extension gets application/octet-stream.
 */
#include "host/resources/content_type.h"

#include <array>
#include <utility>

namespace orlavin::host {

std::string_view contentTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".icns", "image/icns"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory, so "/dir.v2/file" has no extension; with
  // no slash at all, any dot counts.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "application/octet-stream";
  auto ext = path.substr(dot);
  // Only the last extension counts: "/a.js.map" is ".map", so application/json.
  for (const auto& [suffix, type] : kTypes)
    if (ext.size() == suffix.size() && std::equal(ext.begin(), ext.end(), suffix.begin(), [](char a, char b) {
          // Only the path's letters are lowered, so every suffix in the table must stay lowercase;
          // "/a.WOFF2" then matches ".woff2".
          return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
        }))
      return type;
  return "application/octet-stream";
}

}  // namespace orlavin::host
