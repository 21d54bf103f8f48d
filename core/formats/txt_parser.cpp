/*
 * Turns the bytes of a plain-text file into a parse result that holds only the decoded text.
 */
#include "core/formats/txt_parser.h"

#include "core/formats/utf.h"

namespace orlavin {

ParseResult parseTxt(std::string_view bytes) {
  ParseResult result;
  result.text = formats::decodeUtf8(bytes);
  return result;
}

}  // namespace orlavin
