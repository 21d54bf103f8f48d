/*
 * Maps a file name's extension to one of four parsers and runs that parser over the bytes.
 * parseFile checks the extension before opening the file, so a file with an unsupported format is
 * refused without being read. It then reads the whole file into memory and passes it to
 * parseFileBytes, which checks the extension again and dispatches.
 */
#include "core/formats/parse_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/base/json_text.h"
#include "core/formats/epub_parser.h"
#include "core/formats/file_types.h"
#include "core/formats/html_parser.h"
#include "core/formats/pdf_parser.h"
#include "core/formats/txt_parser.h"

namespace orlavin {

Result<ParseResult> parseFileBytes(std::string_view fileName, std::string_view bytes) {
  std::string extension = fileExtension(fileName);
  auto format = formatForExtension(extension);
  if (!format) return Error::of("Unsupported file format: " + extension);
  switch (*format) {
    case BookFormat::Text: return parseTxt(bytes);
    case BookFormat::Html: return parseHtml(bytes);
    case BookFormat::Epub: return parseEpub(bytes);
    case BookFormat::Pdf: return parsePdf(bytes);
  }
  // Reached only if format holds a value outside the enum's named cases; the switch returns for
  // every named one.
  return Error::of("Unsupported file format: " + extension);
}

Result<ParseResult> parseFile(const std::filesystem::path& file) {
  // Only for the extension and messages: the file itself is opened by its path, whatever bytes
  // its name holds.
  std::string name = displayFileName(file);
  std::string extension = fileExtension(name);
  if (!formatForExtension(extension)) return Error::of("Unsupported file format: " + extension);
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error::of("Cannot read " + name + ": " + std::strerror(errno));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // bad() catches a read that failed partway through; reaching the end of the file alone is not an
  // error.
  if (in.bad()) return Error::of("Cannot read " + name + ": " + std::strerror(errno));
  return parseFileBytes(name, bytes);
}

}  // namespace orlavin
