#pragma once
// Log records of this folder carry their context the way every log line of the application
// does: the message, " | ", and the JSON list of the context records.

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/log/log_facility.h"

namespace orlavin::store {

void logWithContext(log::Level level, std::string_view message, const nlohmann::json& context,
                    std::source_location where = std::source_location::current());

}  // namespace orlavin::store
