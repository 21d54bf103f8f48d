#include "core/base/json_text.h"

namespace orlavin {

std::string dumpJson(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string validUtf8(std::string_view text) {
  // The JSON library already knows how to repair a string: dump it with replacement and read
  // it back, which keeps one decoder of the rule for the whole code base.
  const std::string quoted = dumpJson(nlohmann::json(std::string(text)));
  return nlohmann::json::parse(quoted).get<std::string>();
}

std::string displayFileName(const std::filesystem::path& file) { return validUtf8(file.filename().native()); }

}  // namespace orlavin
