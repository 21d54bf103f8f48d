#pragma once
// Test helper: small EPUB archives built in memory, so a test shows the exact files a rule
// is about.

#include <zip.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlavin::testing {

// Zips `files` (path → content) in memory and returns the archive's bytes.
inline std::string zipBytes(const std::map<std::string, std::string>& files) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open_from_source failed");
  zip_source_keep(source);
  std::vector<std::unique_ptr<std::string>> keep;  // libzip reads the contents at zip_close
  for (const auto& [path, content] : files) {
    auto* data = keep.emplace_back(std::make_unique<std::string>(content)).get();
    zip_source_t* entry = zip_source_buffer(archive, data->data(), data->size(), 0);
    if (zip_file_add(archive, path.c_str(), entry, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip_file_add");
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  zip_source_open(source);
  zip_source_seek(source, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(source);
  zip_source_seek(source, 0, SEEK_SET);
  std::string out(static_cast<std::size_t>(size), '\0');
  zip_source_read(source, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(source);
  zip_source_free(source);
  zip_error_fini(&error);
  return out;
}

inline std::string containerXml(const std::string& packagePath = "OEBPS/content.opf") {
  return R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path=")" + packagePath + R"(" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";
}

inline std::string packageXml(const std::string& metadata, const std::string& manifest, const std::string& spine,
                              const std::string& spineAttributes = "") {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" xmlns:dc="http://purl.org/dc/elements/1.1/"
         xmlns:opf="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="id">
  <metadata>)" + metadata + R"(</metadata>
  <manifest>)" + manifest + R"(</manifest>
  <spine)" + spineAttributes + ">" + spine + R"(</spine>
</package>)";
}

inline std::string chapterXhtml(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Chapter</title></head><body>)" + body + "</body></html>";
}

// A paragraph long enough that a book of one or two chapters clears the minimum text length.
inline std::string filler(char letter) { return std::string(120, letter); }

}  // namespace orlavin::testing
