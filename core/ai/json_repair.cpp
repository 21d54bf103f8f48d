#include "core/ai/json_repair.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>

namespace orlavin::ai {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Characters of an unquoted key or bare word: letters, digits, "_", "$", "-", "." and every
// byte of a multi-byte UTF-8 sequence (keys in other scripts).
bool isWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
         c == '-' || c == '.' || c == '+';
}

// The length of the valid UTF-8 sequence at `text[i]`, 0 when the bytes there are not one.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) length = 2, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) length = 3, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) length = 4, min = 0x10000;
  else return 0;
  if (i + length > text.size()) return 0;
  std::uint32_t cp = b0 & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

void appendEscaped(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        out += "\\u00";
        out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
      } else {
        out += c;
      }
  }
}

// Appends the text of `word` as a JSON string, keeping valid UTF-8 and replacing the rest.
void appendString(std::string& out, std::string_view word) {
  out += '"';
  for (std::size_t i = 0; i < word.size();) {
    const std::size_t n = utf8Length(word, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (n == 1) {
      appendEscaped(out, word[i++]);
    } else {
      out.append(word.substr(i, n));
      i += n;
    }
  }
  out += '"';
}

class Repairer {
 public:
  explicit Repairer(std::string_view text) : text_(text) {}

  Result<std::string> run() {
    skipNoise();
    if (atEnd()) return fail("no JSON value in the text");
    if (!value(0)) return fail(failure_);
    return std::move(out_);
  }

 private:
  static Error fail(std::string_view why) {
    return Error::of(ErrorCode::InvalidArgument, "The reply is not JSON: " + std::string(why));
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  bool startsWith(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

  // White space, comments and markdown fences between tokens.
  void skipNoise() {
    while (!atEnd()) {
      const char c = peek();
      if (isSpace(c)) {
        ++pos_;
      } else if (startsWith("\xEF\xBB\xBF")) {
        pos_ += 3;  // a byte-order mark
      } else if (startsWith("//")) {
        while (!atEnd() && peek() != '\n') ++pos_;
      } else if (startsWith("/*")) {
        const std::size_t end = text_.find("*/", pos_ + 2);
        pos_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else if (startsWith("```")) {
        pos_ += 3;
        // The fence's language tag ("json") belongs to the fence.
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')) ++pos_;
      } else {
        return;
      }
    }
  }

  bool value(int depth) {
    if (depth > kMaxRepairDepth) {
      failure_ = "nested too deeply";
      return false;
    }
    skipNoise();
    if (atEnd()) {
      // A value cut off before it began.
      out_ += "null";
      return true;
    }
    const char c = peek();
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"' || c == '\'') {
      string();
      return true;
    }
    if (isDigit(c) || c == '-' || c == '+' || c == '.') return number();
    if (isWordChar(c)) {
      word();
      return true;
    }
    failure_ = std::string("unexpected character '") + c + "'";
    return false;
  }

  bool object(int depth) {
    ++pos_;  // "{"
    out_ += '{';
    bool first = true;
    for (;;) {
      skipSeparators();
      if (atEnd() || peek() == '}' || peek() == ']') break;  // a "]" here closes a cut-off object
      const char c = peek();
      if (c != '"' && c != '\'' && !isWordChar(c)) {
        failure_ = std::string("unexpected character '") + c + "' where a key belongs";
        return false;
      }
      if (!first) out_ += ',';
      first = false;
      if (c == '"' || c == '\'') string();
      else appendString(out_, readWord());
      skipNoise();
      out_ += ':';
      if (peek() == ':' || peek() == '=') {
        ++pos_;
      }
      skipNoise();
      if (atEnd() || peek() == ',' || peek() == '}') {
        // A key left without its value. The null stands at the next level: counted as one, so
        // that repairing the result again meets the same bound.
        if (depth + 1 > kMaxRepairDepth) {
          failure_ = "nested too deeply";
          return false;
        }
        out_ += "null";
        continue;
      }
      if (!value(depth + 1)) return false;
    }
    if (!atEnd() && peek() == '}') ++pos_;
    out_ += '}';
    return true;
  }

  bool array(int depth) {
    ++pos_;  // "["
    out_ += '[';
    bool first = true;
    for (;;) {
      skipSeparators();
      if (atEnd() || peek() == ']' || peek() == '}') break;
      if (!first) out_ += ',';
      first = false;
      if (!value(depth + 1)) return false;
    }
    if (!atEnd() && peek() == ']') ++pos_;
    out_ += ']';
    return true;
  }

  // Commas (missing, doubled or trailing ones alike) and noise between elements.
  void skipSeparators() {
    for (;;) {
      skipNoise();
      if (!atEnd() && peek() == ',') ++pos_;
      else return;
    }
  }

  void string() {
    const char quote = text_[pos_++];
    out_ += '"';
    while (!atEnd()) {
      const char c = text_[pos_];
      if (c == quote) {
        ++pos_;
        out_ += '"';
        return;
      }
      if (c == '\\') {
        escape();
        continue;
      }
      const std::size_t n = utf8Length(text_, pos_);
      if (n == 0) {
        out_ += "\xEF\xBF\xBD";
        ++pos_;
      } else if (n == 1) {
        appendEscaped(out_, c);
        ++pos_;
      } else {
        out_.append(text_.substr(pos_, n));
        pos_ += n;
      }
    }
    out_ += '"';  // cut off inside the string
  }

  void escape() {
    ++pos_;  // "\"
    if (atEnd()) return;  // a cut-off escape is dropped
    const char c = text_[pos_];
    switch (c) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        out_ += '\\';
        out_ += c;
        ++pos_;
        return;
      case 'u': {
        std::size_t digits = 0;
        while (digits < 4 && pos_ + 1 + digits < text_.size() && isHex(text_[pos_ + 1 + digits])) ++digits;
        if (digits == 4) {
          unicodeEscape();
        } else if (pos_ + 1 + digits >= text_.size()) {
          pos_ = text_.size();  // cut off inside the escape
        } else {
          out_ += "\\\\u";  // not an escape: a literal backslash and "u"
          ++pos_;
        }
        return;
      }
      default:
        // "\'" and other escapes JSON does not have stand for the character itself.
        if (c == '\'') {
          out_ += '\'';
          ++pos_;
        } else {
          out_ += "\\\\";
        }
    }
  }

  static unsigned hexValue(std::string_view four) {
    unsigned v = 0;
    for (char h : four) v = v * 16 + static_cast<unsigned>(isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
    return v;
  }

  // At the "u" of a complete "\uXXXX". A surrogate must come in a pair, high then low, or
  // the parser refuses the text: a lone half becomes U+FFFD.
  void unicodeEscape() {
    const unsigned unit = hexValue(text_.substr(pos_ + 1, 4));
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const std::size_t next = pos_ + 5;
      if (next + 6 <= text_.size() && text_[next] == '\\' && text_[next + 1] == 'u') {
        std::string_view four = text_.substr(next + 2, 4);
        bool hex = true;
        for (char h : four) hex = hex && isHex(h);
        if (hex) {
          const unsigned low = hexValue(four);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            out_.append(text_.substr(pos_ - 1, 12));
            pos_ += 11;
            return;
          }
        }
      }
      out_ += "\\ufffd";
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out_ += "\\ufffd";
    } else {
      out_.append(text_.substr(pos_ - 1, 6));
    }
    pos_ += 5;
  }

  bool number() {
    const std::size_t start = pos_;
    while (!atEnd() && (isDigit(peek()) || peek() == '-' || peek() == '+' || peek() == '.' || peek() == 'e' ||
                        peek() == 'E'))
      ++pos_;
    std::string_view raw = text_.substr(start, pos_ - start);
    // Words that merely begin like numbers ("1st", "-ish") are text.
    if (!atEnd() && isWordChar(peek())) {
      pos_ = start;
      word();
      return true;
    }
    std::string n;
    std::size_t i = 0;
    if (i < raw.size() && raw[i] == '+') ++i;
    if (i < raw.size() && raw[i] == '-') n += raw[i++];
    const std::size_t intStart = n.size();
    while (i < raw.size() && isDigit(raw[i])) n += raw[i++];
    // Leading zeros are not JSON.
    while (n.size() > intStart + 1 && n[intStart] == '0') n.erase(intStart, 1);
    if (i < raw.size() && raw[i] == '.') {
      std::string fraction;
      ++i;
      while (i < raw.size() && isDigit(raw[i])) fraction += raw[i++];
      if (n.size() == intStart) n += '0';
      if (!fraction.empty()) n += '.' + fraction;
    }
    if (i < raw.size() && (raw[i] == 'e' || raw[i] == 'E')) {
      std::string exponent = "e";
      ++i;
      if (i < raw.size() && (raw[i] == '+' || raw[i] == '-')) exponent += raw[i++];
      std::size_t digits = 0;
      while (i < raw.size() && isDigit(raw[i])) exponent += raw[i++], ++digits;
      if (digits > 0 && n.size() > intStart) n += exponent;
    }
    if (i != raw.size() || n.size() == intStart) {
      // Not a number after all ("--", "1-2"): keep it as text.
      appendString(out_, raw);
      return true;
    }
    // The parser refuses numbers beyond a double's range; such a figure is kept as text.
    if (!std::isfinite(std::strtod(n.c_str(), nullptr))) {
      appendString(out_, raw);
      return true;
    }
    out_ += n;
    return true;
  }

  std::string_view readWord() {
    const std::size_t start = pos_;
    while (!atEnd() && isWordChar(peek())) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // A bare word in a value's place: a literal, or text.
  void word() {
    const std::string_view w = readWord();
    if (w == "true" || w == "True") out_ += "true";
    else if (w == "false" || w == "False") out_ += "false";
    else if (w == "null" || w == "None" || w == "undefined") out_ += "null";
    else appendString(out_, w);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string out_;
  std::string failure_;
};

}  // namespace

Result<std::string> repairJson(std::string_view text) { return Repairer(text).run(); }

std::string cleanLLMJson(std::string_view content) {
  if (content.empty()) return std::string(content);
  const std::size_t brace = content.find('{');
  const std::size_t bracket = content.find('[');
  const std::size_t start = std::min(brace, bracket);
  if (start == std::string_view::npos) return std::string(content);
  const char closer = content[start] == '{' ? '}' : ']';
  const std::size_t end = content.rfind(closer);
  if (end == std::string_view::npos || end < start) return std::string(content.substr(start));
  return std::string(content.substr(start, end - start + 1));
}

}  // namespace orlavin::ai
