#include "core/formats/html_strip.h"

#include "core/formats/utf.h"

namespace orlavin {

namespace {

char16_t lowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// True when `text` at `pos` starts with the ASCII `word`, compared in any letter case.
bool startsWithIgnoreCase(std::u16string_view text, std::size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lowerAscii(text[pos + i]) != static_cast<char16_t>(word[i])) return false;
  return true;
}

bool endsTagName(std::u16string_view text, std::size_t pos) {
  return pos >= text.size() || text[pos] == u'>' || text[pos] == u'/' || formats::isTrimSpace(text[pos]);
}

// Where the closing tag of `name` that follows `from` ends (one past its ">"), or npos.
std::size_t findClosingTagEnd(std::u16string_view text, std::size_t from, std::string_view name) {
  for (std::size_t pos = text.find(u"</", from); pos != std::u16string_view::npos; pos = text.find(u"</", pos + 2)) {
    if (!startsWithIgnoreCase(text, pos + 2, name) || !endsTagName(text, pos + 2 + name.size())) continue;
    std::size_t close = text.find(u'>', pos);
    return close == std::u16string_view::npos ? close : close + 1;
  }
  return std::u16string_view::npos;
}

// Step 0: style and script elements with their contents. Tags are delimited as step 3 does.
std::u16string dropStyleAndScript(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t pos = 0;
  bool noStyleClose = false;
  bool noScriptClose = false;
  while ((pos = text.find(u'<', pos)) != std::u16string_view::npos) {
    std::size_t close = text.find(u'>', pos);
    if (close == std::u16string_view::npos) break;
    std::string_view name;
    if (startsWithIgnoreCase(text, pos + 1, "style") && endsTagName(text, pos + 6)) name = "style";
    if (startsWithIgnoreCase(text, pos + 1, "script") && endsTagName(text, pos + 7)) name = "script";
    bool selfClosing = close > pos && text[close - 1] == u'/';
    // Once a closing tag is known to be absent it is not searched for again, so a file of
    // many unclosed script tags stays linear.
    bool& unclosed = name == "style" ? noStyleClose : noScriptClose;
    if (!name.empty() && !selfClosing && !unclosed) {
      std::size_t end = findClosingTagEnd(text, close + 1, name);
      if (end != std::u16string_view::npos) {
        out.append(text.substr(copied, pos - copied));
        copied = pos = end;
        continue;
      }
      unclosed = true;
    }
    pos = close + 1;
  }
  out.append(text.substr(copied));
  return out;
}

// Step 1: "<br", any white space, an optional "/", then ">".
std::size_t matchLineBreakTag(std::u16string_view text, std::size_t pos) {
  if (!startsWithIgnoreCase(text, pos, "<br")) return 0;
  std::size_t i = pos + 3;
  while (i < text.size() && formats::isTrimSpace(text[i])) ++i;
  if (i < text.size() && text[i] == u'/') ++i;
  if (i < text.size() && text[i] == u'>') return i + 1 - pos;
  return 0;
}

std::u16string replaceLineBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == u'<') {
      if (std::size_t n = matchLineBreakTag(text, i)) {
        out += u'\n';
        i += n;
        continue;
      }
      if (startsWithIgnoreCase(text, i, "</p>")) {  // step 2, on the same pass: the two never overlap
        out += u"\n\n";
        i += 4;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// Step 3: "<" up to the next ">" goes; a "<" with no ">" after it stays with the rest.
std::u16string removeTags(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find(u'<', pos);
    if (open == std::u16string_view::npos) break;
    std::size_t close = text.find(u'>', open);
    if (close == std::u16string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

// Step 4.
std::u16string collapseNewlineRuns(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != u'\n') {
      out += text[i++];
      continue;
    }
    std::size_t run = 0;
    while (i < text.size() && text[i] == u'\n') ++run, ++i;
    out.append(run >= 3 ? 2 : run, u'\n');
  }
  return out;
}

}  // namespace

std::u16string stripHtml(std::u16string_view html) {
  std::u16string text = dropStyleAndScript(html);
  text = replaceLineBreaks(text);
  text = removeTags(text);
  text = collapseNewlineRuns(text);
  return std::u16string(formats::trim(text));
}

}  // namespace orlavin
