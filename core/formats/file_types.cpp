/*
 * File-name extensions are mapped onto the supported book formats, using the tables from the
 * header.
 */
#include "core/formats/file_types.h"

#include "core/formats/utf.h"

namespace orlavin {

namespace {
std::string joinExtensions() {
  std::string out;
  for (auto ext : SUPPORTED_EXTS) {
    if (!out.empty()) out += ',';
    out += ext;
  }
  return out;
}
}  // namespace

// This is built once during static initialisation by joining SUPPORTED_EXTS with commas.
const std::string kAcceptAttribute = joinExtensions();

std::string fileExtension(std::string_view fileName) {
  // The last dot wins, so "a.tar.GZ" gives ".gz" and ".hidden" gives ".hidden".
  auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  return formats::asciiLower(fileName.substr(dot));
}

std::optional<BookFormat> formatForExtension(std::string_view extension) {
  for (const auto& type : FILE_TYPES)
    for (auto ext : type.extensions)
      if (!ext.empty() && ext == extension) return type.format;
  return std::nullopt;
}

}  // namespace orlavin
