// Fuzz target for the reply repairer: whatever the text, a repair that succeeds is JSON the
// parser accepts, repairing it again changes nothing, and text that was JSON already keeps
// its value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/ai/json_repair.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto repaired = orlavin::ai::repairJson(text);
  (void)orlavin::ai::cleanLLMJson(text);
  if (!repaired.ok()) {
    // JSON text is never refused, unless nested beyond the repairer's bound.
    const bool tooDeep = repaired.error().message.find("nested too deeply") != std::string::npos;
    if (!tooDeep && nlohmann::json::accept(text)) std::abort();
    return 0;
  }
  if (!nlohmann::json::accept(*repaired)) std::abort();
  auto again = orlavin::ai::repairJson(*repaired);
  if (!again.ok() || *again != *repaired) std::abort();
  if (nlohmann::json::accept(text) && nlohmann::json::parse(text) != nlohmann::json::parse(*repaired)) std::abort();
  return 0;
}
