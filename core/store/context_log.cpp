#include "core/store/context_log.h"

#include <string>

namespace orlavin::store {

void logWithContext(log::Level level, std::string_view message, const nlohmann::json& context) {
  std::string line(message);
  line += " | ";
  line += nlohmann::json::array({context}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  log::write(level, line);
}

}  // namespace orlavin::store
