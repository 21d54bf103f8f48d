#pragma once
// The naming and request rules both import pipelines share: the book's title, the file name
// made from a catalogue title, the cover's type, and how long a create-book request may take.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlavin::library {

// The parsed title, trimmed, when not empty; otherwise the file name without its last
// extension (the last "." and what follows, unless that part holds a "/" or "."), with every
// "_" and "-" turned into a space, trimmed; otherwise "Untitled".
std::string importTitle(const std::optional<std::string>& parsedTitle, std::string_view fileName);

// A plain-text file name for a catalogue title: only ASCII letters, digits, white space, "-",
// "_" and "." kept, cut to 100 characters, trimmed, "untitled" when empty, then ".txt".
std::string catalogFileName(std::string_view catalogTitle);

// "image/jpeg" for "jpg"/"jpeg", "image/png", "image/gif", "image/webp", "image/svg+xml" for
// their extensions (any case); "image/jpeg" for anything else.
std::string coverMimeType(std::string_view extension);

// The create-book request carries the whole text, up to 100 MiB and more once JSON-escaped:
// the usual 10 s allowance plus one second per 50,000 bytes (a slow link of about 400 kbit/s),
// so a large book still being sent is not reported as failed.
int createBookTimeoutMs(std::uint64_t bodyBytes);

// Standard base64 (with padding), as the cloud expects a cover.
std::string base64Encode(std::string_view bytes);

}  // namespace orlavin::library
