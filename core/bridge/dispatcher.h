#pragma once
// The bridge's command dispatcher: the catalogue in commands.json is the permission table.
// A name outside it is refused; a name in it reaches the handler registered for it with its
// arguments decoded into the command's generated record.
//
// Wire shape of a reply: {"ok": true, "result": …} or
// {"ok": false, "error": {"message": …, "code": …, "status"?: …}}, the code one of the
// catalogue's failure codes. Arguments that do not decode fail with invalid-argument, a name
// outside the catalogue too; a handler that throws fails with internal.
//
// Threading: handlers are registered during start-up; `dispatch` runs on the core loop.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "bridge/commands.gen.h"
#include "core/base/result.h"

namespace orlavin::bridge {

using Json = nlohmann::json;

Json okReply(Json result);
Json errorReply(const Error& error);

bool isInCatalogue(std::string_view name);

// The reply to a command outside the catalogue; it names the command.
Json refusalReply(std::string_view name);

class Dispatcher {
 public:
  using ErasedHandler = std::function<asio::awaitable<Json>(const Json& args)>;

  // Registers the coroutine handler of command C: (C::Args) -> awaitable<Result<C::Result>>.
  template <class C, class F>
  void on(F handler) {
    add(C::name, [handler = std::move(handler)](const Json& args) -> asio::awaitable<Json> {
      typename C::Args decoded;
      try {
        decoded = args.is_null() ? Json::object().get<typename C::Args>() : args.get<typename C::Args>();
      } catch (const std::exception& e) {
        co_return errorReply(
            Error::of(ErrorCode::InvalidArgument, "invalid arguments for " + std::string(C::name) + ": " + e.what()));
      }
      auto op = handler(std::move(decoded));
      Result<typename C::Result> result = co_await std::move(op);
      if (!result.ok()) co_return errorReply(result.error());
      co_return okReply(Json(std::move(result).value()));
    });
  }

  // The same for a handler that finishes at once: (C::Args) -> Result<C::Result>.
  template <class C, class F>
  void onSync(F handler) {
    on<C>([handler = std::move(handler)](typename C::Args args) -> asio::awaitable<Result<typename C::Result>> {
      co_return handler(std::move(args));
    });
  }

  // Never throws: every failure becomes an error reply.
  asio::awaitable<Json> dispatch(std::string_view name, const Json& args) const;

  bool hasHandler(std::string_view name) const { return handlers_.count(std::string(name)) > 0; }

 private:
  void add(std::string_view name, ErasedHandler handler);

  std::map<std::string, ErasedHandler, std::less<>> handlers_;
};

}  // namespace orlavin::bridge
