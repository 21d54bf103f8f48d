/*
 * Appends " | " and the context, wrapped as a one-element JSON array, to the message, then writes
 * the line as coming from the caller's source location.
 */
#include "core/store/context_log.h"
#include "core/base/json_text.h"

#include <string>

namespace orlavin::store {

void logWithContext(log::Level level, std::string_view message, const nlohmann::json& context,
                    std::source_location where) {
  std::string line(message);
  line += " | ";
  line += dumpJson(nlohmann::json::array({context}));
  log::writeFrom(level, line, where);
}

}  // namespace orlavin::store
