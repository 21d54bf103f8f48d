#pragma once
// The interface's files, compiled into the executable brotli-compressed, and the rules by
// which a request path on the application's own scheme finds one of them.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace orlavin::host {

struct ResourceEntry {
  std::string_view path;  // absolute, "/index.html"
  std::size_t offset;     // into the compressed blob
  std::size_t compressedSize;
  std::size_t size;
  std::string_view contentType;
};

struct Resource {
  std::string path;
  std::string contentType;
  std::string bytes;
};

// The lookup rules: a trailing "/" is dropped; an empty path means "index.html"; then the
// path as given, with ".html", with "/index.html"; a path that still names nothing is
// answered with "index.html" (the interface routes on its own).
std::string resolveResourcePath(std::string_view requestPath, const std::function<bool(std::string_view)>& exists);

class ResourceTable {
 public:
  ResourceTable(std::span<const ResourceEntry> sortedEntries, const unsigned char* blob)
      : entries_(sortedEntries), blob_(blob) {}

  std::size_t size() const { return entries_.size(); }
  const ResourceEntry* find(std::string_view path) const;  // exact path
  Result<std::string> decompress(const ResourceEntry& entry) const;

  // The resource a request path is answered with.
  Result<Resource> serve(std::string_view requestPath) const;

 private:
  std::span<const ResourceEntry> entries_;
  const unsigned char* blob_;
};

// The table generated from the built interface (defined by the generated index).
ResourceTable embeddedResources();

}  // namespace orlavin::host
