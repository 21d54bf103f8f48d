#pragma once
// The entry point of the book parsers: a file in, a ParseResult or the message the import
// dialog shows out. Parsing is a pure function of the bytes: no storage, no network.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/formats/parse_result.h"

namespace orlavin {

// Picks the parser by the file name's extension (fileExtension), reads the whole file and
// parses it. An extension with no parser fails with "Unsupported file format: " + extension.
// Blocking and CPU-bound (EPUB and PDF especially): call it off the core loop.
Result<ParseResult> parseFile(const std::filesystem::path& file);

// The same for bytes already in memory, named by `fileName` for the extension.
Result<ParseResult> parseFileBytes(std::string_view fileName, std::string_view bytes);

}  // namespace orlavin
