#pragma once
// Hashing for maps keyed by UTF-16 strings that are looked up by string_view.

#include <cstddef>
#include <functional>
#include <string_view>

namespace orlavin::measure {

struct TransparentU16Hash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};

}  // namespace orlavin::measure
