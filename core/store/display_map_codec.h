#pragma once
// The stored form of a sentence's display-to-raw map: the JSON text of its integer list, for
// example "[0,1,2]". Both directions are written out by hand because every page read decodes
// one list per sentence and a general JSON value per entry costs more than the read itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlavin::store {

std::string encodeDisplayMap(const std::vector<int>& map);
// Any JSON array of integers that fit an int (white space allowed); nothing for other text.
std::optional<std::vector<int>> decodeDisplayMap(std::string_view text);

}  // namespace orlavin::store
