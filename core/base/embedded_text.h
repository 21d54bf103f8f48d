#pragma once
// A text compiled into the executable at build time (see cmake/EmbedText.cmake).

#include <string_view>

namespace orlavin {

struct EmbeddedText {
  std::string_view key;
  std::string_view text;
};

}  // namespace orlavin
