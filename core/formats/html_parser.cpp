/*
 * Extracts a book's title and author from HTML by plain text scanning, with no document tree.
 * htmlTitle finds the first title tag whose name ends cleanly and collapses the white space in its
 * contents. htmlAuthor walks the meta tags and splits each tag's inside into attributes with
 * parseAttributes. parseHtml decodes the UTF-8 bytes once to UTF-16 and hands that same string to
 * both functions and to stripHtml. Tag and attribute matching ignores case for ASCII letters only;
 * other characters are compared as they stand.
 */
#include "core/formats/html_parser.h"

#include <vector>

#include "core/formats/html_strip.h"
#include "core/formats/utf.h"

namespace orlavin {

namespace {

char16_t lowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Returns the first position at or after `from` where `word` appears, lowering each text unit
// before comparing it with `word` as given, so `word` must already be lower-case ASCII. Gives npos
// when there is no match, including when `from` lies past the end.
std::size_t findIgnoreCase(std::u16string_view text, std::string_view word, std::size_t from) {
  for (std::size_t pos = from; pos + word.size() <= text.size(); ++pos) {
    std::size_t i = 0;
    while (i < word.size() && lowerAscii(text[pos + i]) == static_cast<char16_t>(word[i])) ++i;
    if (i == word.size()) return pos;
  }
  return std::u16string_view::npos;
}

// True when the character after a tag name cannot continue that name, so "<title" matches but
// "<titles" does not. The end of the text also counts as a boundary.
bool endsTagName(std::u16string_view text, std::size_t pos) {
  return pos >= text.size() || text[pos] == u'>' || text[pos] == u'/' || formats::isTrimSpace(text[pos]);
}

std::optional<std::string> nonEmpty(std::u16string_view text) {
  text = formats::trim(text);
  if (text.empty()) return std::nullopt;
  return formats::encodeUtf8(text);
}

struct Attribute {
  std::u16string name;  // lower-cased
  std::u16string_view value;
  bool quoted = false;
};

// The attributes of one tag's inside (after its name, before its ">").
std::vector<Attribute> parseAttributes(std::u16string_view inside) {
  std::vector<Attribute> out;
  std::size_t i = 0;
  auto skipSpace = [&] {
    while (i < inside.size() && (formats::isTrimSpace(inside[i]) || inside[i] == u'/')) ++i;
  };
  // Each pass reads one attribute: a name up to "=", "/" or white space, then an optional value. A
  // quoted value runs to the matching quote, or to the end if that quote is missing; a bare value
  // runs to white space. A name can come out empty only at a stray "="; that pass drops what it
  // read and skips one more character, so the loop always advances.
  while (true) {
    skipSpace();
    if (i >= inside.size()) break;
    Attribute attr;
    while (i < inside.size() && inside[i] != u'=' && inside[i] != u'/' && !formats::isTrimSpace(inside[i]))
      attr.name += lowerAscii(inside[i++]);
    while (i < inside.size() && formats::isTrimSpace(inside[i])) ++i;
    if (i < inside.size() && inside[i] == u'=') {
      ++i;
      while (i < inside.size() && formats::isTrimSpace(inside[i])) ++i;
      if (i < inside.size() && (inside[i] == u'"' || inside[i] == u'\'')) {
        char16_t quote = inside[i++];
        std::size_t end = inside.find(quote, i);
        if (end == std::u16string_view::npos) end = inside.size();
        attr.value = inside.substr(i, end - i);
        attr.quoted = true;
        // Moves past the closing quote. When the quote was missing, i becomes size + 1, which
        // still ends the loop at the next skipSpace check.
        i = end + 1;
      } else {
        std::size_t start = i;
        while (i < inside.size() && !formats::isTrimSpace(inside[i])) ++i;
        attr.value = inside.substr(start, i - start);
      }
    }
    if (attr.name.empty()) ++i;
    else out.push_back(std::move(attr));
  }
  return out;
}

}  // namespace

std::optional<std::string> htmlTitle(std::u16string_view html) {
  std::size_t open = findIgnoreCase(html, "<title", 0);
  // Skips matches such as "<titles" whose tag name continues; 6 is the length of "<title".
  while (open != std::u16string_view::npos && !endsTagName(html, open + 6))
    open = findIgnoreCase(html, "<title", open + 6);
  if (open == std::u16string_view::npos) return std::nullopt;
  // The content starts after the first ">" that follows the tag, so attributes such as lang are
  // skipped.
  std::size_t start = html.find(u'>', open);
  if (start == std::u16string_view::npos) return std::nullopt;
  ++start;
  std::size_t end = findIgnoreCase(html, "</title>", start);
  if (end == std::u16string_view::npos) return std::nullopt;
  std::u16string collapsed;
  bool inSpace = false;
  // Each run of white space becomes one space, so "A \n  Tale" gives "A Tale"; nonEmpty then trims
  // the ends and turns an all-space title into nullopt.
  for (char16_t c : html.substr(start, end - start)) {
    if (formats::isTrimSpace(c)) {
      if (!inSpace) collapsed += u' ';
      inSpace = true;
    } else {
      collapsed += c;
      inSpace = false;
    }
  }
  return nonEmpty(collapsed);
}

std::optional<std::string> htmlAuthor(std::u16string_view html) {
  for (std::size_t open = findIgnoreCase(html, "<meta", 0); open != std::u16string_view::npos;
       open = findIgnoreCase(html, "<meta", open + 5)) {
    // 5 is the length of "<meta"; tags such as "<metadata" are skipped.
    if (!endsTagName(html, open + 5)) continue;
    std::size_t close = html.find(u'>', open);
    // With no ">" after this tag, no later meta tag can be closed either, so the search stops.
    if (close == std::u16string_view::npos) break;
    auto attributes = parseAttributes(html.substr(open + 5, close - open - 5));
    // Only a quoted name attribute equal to "author" in any case arms this, and each later name
    // attribute decides it again. The first content attribute that follows an armed name ends the
    // whole search, even when it is blank and so gives nullopt.
    bool sawAuthorName = false;
    for (const auto& attr : attributes) {
      if (attr.name == u"name") {
        std::u16string value;
        for (char16_t c : attr.value) value += lowerAscii(c);
        sawAuthorName = attr.quoted && value == u"author";
      } else if (attr.name == u"content" && sawAuthorName && attr.quoted) {
        return nonEmpty(attr.value);
      }
    }
  }
  return std::nullopt;
}

ParseResult parseHtml(std::string_view bytes) {
  std::u16string html = formats::decodeUtf8(bytes);
  ParseResult result;
  result.title = htmlTitle(html);
  result.author = htmlAuthor(html);
  result.text = stripHtml(html);
  return result;
}

}  // namespace orlavin
