/*
 * Tests the embedded resource table against a small one compressed at test time. The lookup rules
 * are tested alone, with a set as the existence test. Serving is tested with decompression and
 * content types, and with a damaged stream. The Fixture owns the path strings and the blob that
 * its entries point into, so it must outlive every table it hands out.
 */
#include "host/resources/resource_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "host/resources/content_type.h"

namespace orlavin::host {
namespace {

// A small table built the way the embedding tool builds the real one.
struct Fixture {
  // Kept because each ResourceEntry's path is a string_view into these strings.
  std::vector<std::string> paths;
  std::string blob;
  std::vector<ResourceEntry> entries;

  explicit Fixture(std::vector<std::pair<std::string, std::string>> files) {
    // Sorting by path gives the order that ResourceTable::find's binary search needs.
    std::sort(files.begin(), files.end());
    std::vector<std::pair<size_t, size_t>> spans;
    for (auto& [path, data] : files) {
      // The encoder's worst-case bound plus slack. BrotliEncoderCompress then replaces size with
      // the number of bytes actually written, and that is what the span records.
      size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
      std::string out(size, '\0');
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                            reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
      // Each file's offset is the blob length before its bytes are appended, so the streams lie
      // back to back.
      spans.emplace_back(blob.size(), size);
      blob.append(out.data(), size);
      paths.push_back(path);
    }
    // The entries are built only after paths has stopped growing: a reallocation could move the
    // characters of short strings and leave earlier views dangling.
    for (size_t i = 0; i < files.size(); ++i)
      entries.push_back({paths[i], spans[i].first, spans[i].second, files[i].second.size(), contentTypeFor(paths[i])});
  }
  ResourceTable table() const { return ResourceTable(entries, reinterpret_cast<const unsigned char*>(blob.data())); }
};

TEST(Resources, RequestPathsResolveByTheLookupRules) {
  std::set<std::string, std::less<>> present = {"/index.html", "/about.html", "/docs/index.html", "/assets/app.js",
                                                "/logo-icon.png"};
  // std::less<> lets count take a string_view without building a std::string.
  auto exists = [&](std::string_view p) { return present.count(p) > 0; };
  struct Case {
    const char* request;
    const char* expected;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app.js/", "/assets/app.js"},  // a trailing slash is dropped
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/read/abc", "/index.html"},  // a screen route: the interface routes itself
      {"/books/1/settings", "/index.html"},
      {"/assets/missing.js", "/index.html"},
  };
  // Each case resolves against the same five files; anything unmatched ends at "/index.html".
  for (const auto& c : cases) EXPECT_EQ(resolveResourcePath(c.request, exists), c.expected) << c.request;
}

TEST(Resources, ServesDecompressedBytesWithTheirContentType) {
  Fixture f({{"/index.html", "<!doctype html><div id=\"root\"></div>"},
             {"/assets/index-abc.js", std::string(5000, 'x') + "console.log(1)"},
             {"/favicon.png", std::string("\x89PNG\r\n", 6)}});
  auto table = f.table();
  auto js = table.serve("/assets/index-abc.js");
  ASSERT_TRUE(js.ok());
  EXPECT_EQ(js->contentType, "text/javascript; charset=utf-8");
  // 5000 'x' plus the 14 characters of "console.log(1)" give 5014, the recorded plain size.
  EXPECT_EQ(js->bytes.size(), 5014u);
  // A screen route has no file, so it is answered with index.html, including its path and content
  // type.
  auto page = table.serve("/read/abc");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->path, "/index.html");
  EXPECT_EQ(page->contentType, "text/html; charset=utf-8");
  EXPECT_EQ(page->bytes, "<!doctype html><div id=\"root\"></div>");
  EXPECT_EQ(table.serve("/favicon.png")->contentType, "image/png");
}

TEST(Resources, DamagedDataIsAnErrorNotGarbage) {
  Fixture f({std::pair<std::string, std::string>{"/index.html", "hello hello hello"}});
  // Two bytes of the only compressed stream are flipped. The decoder must then fail, or produce a
  // length the size check rejects, so serve reports an error rather than garbage.
  f.blob[1] ^= 0x5a;
  f.blob[2] ^= 0x33;
  // "/" resolves to "/index.html", the damaged entry.
  EXPECT_FALSE(f.table().serve("/").ok());
}

TEST(Resources, ContentTypes) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {{"/a.css", "text/css; charset=utf-8"}, {"/a.WOFF2", "font/woff2"}, {"/a.wasm", "application/wasm"},
               {"/a.js.map", "application/json"},     {"/brand/moths/regal.svg", "image/svg+xml"},
               {"/noext", "application/octet-stream"}, {"/dir.v2/file", "application/octet-stream"}};
  // Each path goes through the same extension rules the table uses when it is built.
  for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace orlavin::host
