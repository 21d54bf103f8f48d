/*
 * Strips the Project Gutenberg header and licence from a text. findMarker walks every "***"
 * looking for a START or END marker line, ignoring letter case. stripGutenbergBoilerplate keeps
 * the trimmed text between the end of the first START marker and the start of the first END
 * marker.
 */
#include "core/library/gutenberg.h"

#include <optional>

#include "core/formats/utf.h"

namespace orlavin::library {

namespace {

struct Marker {
  std::size_t begin;
  std::size_t end;  // just after the closing "***"
};

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Upper-cases ASCII only; bytes of multi-byte UTF-8 sequences pass unchanged, so the marker words
// match only as ASCII.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool matchesAt(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (upper(text[at + i]) != word[i]) return false;
  return true;
}

// "***", optional white space, `kind` ("START" or "END"), " OF ", "THE " or "THIS ",
// "PROJECT GUTENBERG EBOOK", then anything on the same line up to its last "***".
std::optional<Marker> findMarker(std::string_view text, std::string_view kind) {
  // Searching again from star + 1 rather than star + 3 lets a run such as "****START" be tried at
  // each offset, so extra leading stars still match.
  for (std::size_t star = text.find("***"); star != std::string_view::npos; star = text.find("***", star + 1)) {
    std::size_t at = star + 3;
    while (at < text.size() && isSpace(text[at])) ++at;
    if (!matchesAt(text, at, kind)) continue;
    at += kind.size();
    if (!matchesAt(text, at, " OF ")) continue;
    at += 4;
    if (matchesAt(text, at, "THE ")) at += 4;
    else if (matchesAt(text, at, "THIS ")) at += 5;
    else continue;
    if (!matchesAt(text, at, "PROJECT GUTENBERG EBOOK")) continue;
    at += 23;
    std::size_t lineEnd = at;
    while (lineEnd < text.size() && !isLineEnd(text[lineEnd])) ++lineEnd;
    const std::string_view rest = text.substr(at, lineEnd - at);
    // The last "***" on the line closes the marker, so stars inside a book title stay within it. A
    // line without a closing "***" is not a marker.
    const std::size_t closing = rest.rfind("***");
    if (closing == std::string_view::npos) continue;
    // For "*** START OF THE PROJECT GUTENBERG EBOOK ALICE ***\n", begin is the first star and end
    // falls just after the final star, before the line break.
    return Marker{star, at + closing + 3};
  }
  return std::nullopt;
}

}  // namespace

std::string stripGutenbergBoilerplate(std::string_view text) {
  const auto start = findMarker(text, "START");
  const auto end = findMarker(text, "END");
  // An END marker that begins before the START marker finishes also returns the text untouched.
  if (!start || !end || end->begin < start->end) return std::string(text);
  return std::string(formats::trimUtf8(text.substr(start->end, end->begin - start->end)));
}

}  // namespace orlavin::library
