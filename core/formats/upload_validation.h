#pragma once
// Checks made in the import dialog before a file is parsed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlavin {

struct ValidationResult {
  bool valid = true;
  std::optional<std::string> error;  // the interface-language text, when invalid
};

// Maps a message key ("upload.unsupported") to the text in the interface language.
using Translate = std::function<std::string(std::string_view key)>;

// The extension first (unsupported: translate("upload.unsupported") + ": " + extension),
// then the size (over MAX_FILE_BYTES: translate("upload.tooLarge")).
ValidationResult validateUploadFile(std::string_view fileName, std::uint64_t sizeBytes, const Translate& translate);

// Only for ".txt" and ".text" names (any case): the file read as UTF-8 must hold more than
// white space, else translate("upload.emptyFile"). Other files are valid. Reads the file.
ValidationResult validateTextFileNotEmpty(const std::filesystem::path& file, const Translate& translate);
// The same over bytes already read.
ValidationResult validateTextBytesNotEmpty(std::string_view fileName, std::string_view bytes,
                                           const Translate& translate);

}  // namespace orlavin
