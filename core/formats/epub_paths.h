#pragma once
// Paths inside an EPUB archive: manifest hrefs and table-of-contents targets resolved against
// the directory of the document that names them.

#include <string>
#include <string_view>

namespace orlavin::formats {

// The directory part of an archive path, up to and including its last "/"; empty if none.
std::string directoryOf(std::string_view path);

// Resolves `href` against `directory`: an href starting with "/" is taken from the archive
// root without that slash; otherwise the two are joined and split at "/", where "." and empty
// segments are dropped and ".." removes the previous segment.
std::string resolveHref(std::string_view directory, std::string_view href);

// The path without its fragment (from the first "#" on).
std::string_view withoutFragment(std::string_view path);

// "%XX" sequences decoded; a "%" not followed by two hexadecimal digits stays as it is.
std::string percentDecode(std::string_view path);

}  // namespace orlavin::formats
