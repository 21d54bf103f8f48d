/*
 * Runs the import checks: one on name and size through the format table, and one on emptiness that
 * applies only to plain-text names and decodes the bytes as UTF-8 before trimming. The path
 * variant reads the whole file and passes its bytes to the byte variant, which tests the name
 * again.
 */
#include "core/formats/upload_validation.h"

#include <fstream>
#include <iterator>

#include "core/base/json_text.h"
#include "core/formats/file_types.h"
#include "core/formats/utf.h"

namespace orlavin {

namespace {
ValidationResult invalid(std::string error) { return ValidationResult{false, std::move(error)}; }

bool isTextName(std::string_view fileName) {
  std::string lower = formats::asciiLower(fileName);
  auto endsWith = [&](std::string_view suffix) {
    // Compares the tail of the lowered name, so "Notes.TXT" matches ".txt", and a name shorter
    // than the suffix never matches.
    return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return endsWith(".txt") || endsWith(".text");
}
}  // namespace

ValidationResult validateUploadFile(std::string_view fileName, std::uint64_t sizeBytes, const Translate& translate) {
  std::string extension = fileExtension(fileName);
  if (!formatForExtension(extension)) return invalid(translate("upload.unsupported") + ": " + extension);
  if (sizeBytes > MAX_FILE_BYTES) return invalid(translate("upload.tooLarge"));
  return {};
}

ValidationResult validateTextBytesNotEmpty(std::string_view fileName, std::string_view bytes,
                                           const Translate& translate) {
  if (!isTextName(fileName)) return {};
  if (formats::trim(formats::decodeUtf8(bytes)).empty()) return invalid(translate("upload.emptyFile"));
  return {};
}

ValidationResult validateTextFileNotEmpty(const std::filesystem::path& file, const Translate& translate) {
  std::string name = displayFileName(file);
  // The name is tested before opening, so a non-text file is never read.
  if (!isTextName(name)) return {};
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return validateTextBytesNotEmpty(name, bytes, translate);
}

}  // namespace orlavin
