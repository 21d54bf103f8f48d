// Fuzz target: the EPUB parser must turn any bytes into a result or an error.
//
// Input that starts like a zip archive ("PK") is parsed as it is. Any other input is cut at
// "\n--\n" into a package document, an NCX, a navigation document and two chapters, which are
// zipped behind a fixed container: mutations then reach the XML readers and the table-of-
// contents walks instead of dying in the archive reader.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/epub_parser.h"
#include "core/log/log_facility.h"

namespace {

std::string zipped(const std::vector<std::pair<std::string, std::string>>& files) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_TRUNCATE, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    if (source) zip_source_free(source);
    return {};
  }
  zip_source_keep(source);
  for (const auto& [path, content] : files) {
    zip_source_t* entry = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (!entry) continue;
    zip_int64_t index = zip_file_add(archive, path.c_str(), entry, ZIP_FL_ENC_UTF_8);
    if (index < 0) zip_source_free(entry);
    else zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);  // fast runs
  }
  std::string out;
  if (zip_close(archive) == 0 && zip_source_open(source) == 0) {
    zip_source_seek(source, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(source);
    zip_source_seek(source, 0, SEEK_SET);
    if (size > 0) {
      out.resize(static_cast<std::size_t>(size));
      zip_source_read(source, out.data(), static_cast<zip_uint64_t>(size));
    }
    zip_source_close(source);
  }
  zip_source_free(source);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    orlavin::log::Facility::instance().configure({orlavin::log::Level::Error, false, std::nullopt});
    return true;
  }();
  (void)quiet;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.substr(0, 2) == "PK") {
    (void)orlavin::parseEpub(bytes);
    return 0;
  }
  static const char* const kNames[] = {"OEBPS/content.opf", "OEBPS/toc.ncx", "OEBPS/nav.xhtml", "OEBPS/c1.xhtml",
                                       "OEBPS/Text/c2.xhtml"};
  std::vector<std::pair<std::string, std::string>> files{
      {"META-INF/container.xml",
       "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>"}};
  for (const char* name : kNames) {
    auto cut = bytes.find("\n--\n");
    files.emplace_back(name, std::string(bytes.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    bytes.remove_prefix(cut + 4);
  }
  std::string archive = zipped(files);
  (void)orlavin::parseEpub(archive);
  return 0;
}
