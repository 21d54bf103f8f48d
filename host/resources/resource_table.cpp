/*
 * Turns request paths into embedded files and inflates them. serve() runs the lookup rules with
 * find() as its existence test, looks the chosen path up again and then decompresses it. find() is
 * a binary search by path, so the entries must be sorted in the same byte order as string_view
 * comparison.
 */
#include "host/resources/resource_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace orlavin::host {

std::string resolveResourcePath(std::string_view requestPath, const std::function<bool(std::string_view)>& exists) {
  std::string path(requestPath);
  // Only one trailing slash is dropped: "/docs/" becomes "/docs" and then finds
  // "/docs/index.html", while "/" becomes empty and so "/index.html".
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "/index.html";
  // A relative path gets a leading slash so it can match the absolute entry paths.
  if (path.front() != '/') path.insert(path.begin(), '/');
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"})
    if (exists(candidate)) return candidate;
  return "/index.html";
}

const ResourceEntry* ResourceTable::find(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const ResourceEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

Result<std::string> ResourceTable::decompress(const ResourceEntry& entry) const {
  // The output buffer is sized from the recorded plain size. Any result other than success, or a
  // decoded length that differs from entry.size, is reported as damage rather than returned.
  std::string out(entry.size, '\0');
  size_t outSize = out.size();
  auto status = BrotliDecoderDecompress(entry.compressedSize, blob_ + entry.offset, &outSize,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || outSize != entry.size)
    return Error::of("embedded resource " + std::string(entry.path) + " is damaged");
  return out;
}

Result<Resource> ResourceTable::serve(std::string_view requestPath) const {
  auto path = resolveResourcePath(requestPath, [this](std::string_view p) { return find(p) != nullptr; });
  const ResourceEntry* entry = find(path);
  // Reached only when "/index.html" itself is absent, since resolveResourcePath falls back to it.
  if (!entry) return Error::of("no embedded resource answers " + std::string(requestPath));
  ORLAVIN_TRY(auto bytes, decompress(*entry));
  return Resource{std::string(entry->path), std::string(entry->contentType), std::move(bytes)};
}

}  // namespace orlavin::host
