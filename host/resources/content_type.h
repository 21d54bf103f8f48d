#pragma once
// Content types of the files the interface is built from, by extension.

#include <string_view>

namespace orlavin::host {

std::string_view contentTypeFor(std::string_view path);

}  // namespace orlavin::host
