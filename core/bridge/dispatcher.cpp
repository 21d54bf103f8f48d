#include "core/bridge/dispatcher.h"

#include <algorithm>
#include <stdexcept>

#include "core/log/log_facility.h"

namespace orlavin::bridge {

Json okReply(Json result) { return Json{{"ok", true}, {"result", std::move(result)}}; }

Json errorReply(const Error& error) {
  // The cloud's reply body stays in the core: screens decide by the code, and the body may
  // hold what the cloud says about other records.
  Json e{{"message", error.message}, {"code", toString(error.code)}};
  if (error.status) e["status"] = *error.status;
  return Json{{"ok", false}, {"error", std::move(e)}};
}

bool isInCatalogue(std::string_view name) {
  return std::find(kCommandNames.begin(), kCommandNames.end(), name) != kCommandNames.end();
}

Json refusalReply(std::string_view name) {
  // The caller asked for something it may not ask for: its request is at fault, not the core.
  return errorReply(Error::of(ErrorCode::InvalidArgument,
                              "Command \"" + std::string(name) + "\" is not allowed: it is not in the bridge catalogue"));
}

void Dispatcher::add(std::string_view name, ErasedHandler handler) {
  if (!isInCatalogue(name))
    throw std::logic_error("bridge: handler for \"" + std::string(name) + "\", which is not in the catalogue");
  handlers_[std::string(name)] = std::move(handler);
}

asio::awaitable<Json> Dispatcher::dispatch(std::string_view name, const Json& args) const {
  if (!isInCatalogue(name)) {
    log::warn("[bridge] refused command \"" + std::string(name) + "\"");
    co_return refusalReply(name);
  }
  auto it = handlers_.find(name);
  if (it == handlers_.end())
    co_return errorReply(Error::of(ErrorCode::Internal, "Command \"" + std::string(name) + "\" is not available in this build"));
  Json reply;
  try {
    auto op = it->second(args);
    reply = co_await std::move(op);
  } catch (const std::exception& e) {
    log::error("[bridge] command \"" + std::string(name) + "\" failed: " + e.what());
    reply = errorReply(Error::of(ErrorCode::Internal, "Command \"" + std::string(name) + "\" failed: " + e.what()));
  }
  co_return reply;
}

}  // namespace orlavin::bridge
