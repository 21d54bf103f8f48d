#pragma once

#include <string_view>

#include "core/base/result.h"
#include "core/formats/parse_result.h"
#include "core/formats/zip_archive.h"

namespace orlavin {

// An EPUB whose trimmed text is shorter than this is taken for a scanned or image book.
inline constexpr std::size_t kMinTextChars = 200;

// An EPUB book: the spine items' stripHtml texts joined with "\n\n", metadata from the package
// document, the table of contents from the NCX (else the navigation document) with each
// entry's charOffset at the start of its spine item's text, and the cover image.
// Blocking and CPU-bound: call it off the core loop.
// `limits` guard against zip bombs (entry count, unpacked bytes); tests lower them.
Result<ParseResult> parseEpub(std::string_view bytes, formats::ZipLimits limits = {});

}  // namespace orlavin
