/*
 * Drives Dispatcher through its public calls with a few catalogue commands. makeDispatcher
 * registers both synchronous and coroutine handlers, and run dispatches one command on a fresh
 * loop and hands back the wire reply. The tests cover refusal of names outside the catalogue,
 * decoding of arguments and encoding of results, and the mapping of each kind of failure to an
 * error code. They also check that registering a handler outside the catalogue throws.
 */
#include "core/bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <asio.hpp>

namespace orlavin::bridge {
namespace {

// Each call gets a fresh io_context, so tests stay apart. `args` lives in this frame until
// io.run() returns, so the reference dispatch holds to it stays valid. The exception pointer is
// ignored because dispatch returns every failure as a reply.
Json run(const Dispatcher& d, std::string_view name, Json args) {
  asio::io_context io;
  Json reply;
  asio::co_spawn(io, d.dispatch(name, args), [&](std::exception_ptr, Json r) { reply = std::move(r); });
  io.run();
  return reply;
}

Dispatcher makeDispatcher() {
  Dispatcher d;
  d.onSync<cmd::AppInfo>([](cmd::AppInfo::Args) -> Result<AppInfo> { return AppInfo{"Orlavin", "0.2.1", "id"}; });
  d.onSync<cmd::StorageGet>([](cmd::StorageGet::Args a) -> Result<std::optional<std::string>> {
    // Three keys pick three outcomes: an empty optional, which encodes as a null result; a cloud
    // failure with status 503; and an ordinary value.
    if (a.key == "missing") return std::optional<std::string>{};
    if (a.key == "offline") return Error::http(503, "down", "Service unavailable");
    return std::optional<std::string>{"value of " + a.key};
  });
  d.on<cmd::Log>([](cmd::Log::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
    // The throw happens inside the coroutine, so it reaches dispatch when the operation is awaited
    // and is caught there as an internal failure.
    if (a.message == "throw") throw std::runtime_error("boom");
    co_return nullptr;
  });
  return d;
}

TEST(BridgeDispatcher, RefusesCommandsOutsideTheCatalogue) {
  auto d = makeDispatcher();
  // The empty name, a longer name with a valid prefix and an upper-case spelling are all refused,
  // because catalogue matching is exact.
  for (const char* name : {"fs.readFile", "", "app.info.extra", "APP.INFO"}) {
    auto reply = run(d, name, Json::object());
    EXPECT_EQ(reply["ok"], false) << name;
    EXPECT_NE(reply["error"]["message"].get<std::string>().find(std::string("\"") + name + "\""), std::string::npos);
    EXPECT_NE(reply["error"]["message"].get<std::string>().find("not allowed"), std::string::npos);
    EXPECT_EQ(reply["error"]["code"], "invalid-argument") << name;
  }
}

TEST(BridgeDispatcher, DecodesArgumentsAndEncodesResults) {
  auto d = makeDispatcher();
  EXPECT_EQ(run(d, "app.info", Json::object()),
            Json::parse(R"({"ok":true,"result":{"name":"Orlavin","version":"0.2.1","identifier":"id"}})"));
  EXPECT_EQ(run(d, "app.info", nullptr)["ok"], true);  // no arguments at all is an empty record
  EXPECT_EQ(run(d, "storage.get", {{"key", "k"}})["result"], "value of k");
  EXPECT_TRUE(run(d, "storage.get", {{"key", "missing"}})["result"].is_null());
  EXPECT_EQ(run(d, "log", {{"level", "warn"}, {"message", "m"}}), Json::parse(R"({"ok":true,"result":null})"));
}

TEST(BridgeDispatcher, FailuresBecomeErrorReplies) {
  auto d = makeDispatcher();
  struct Case {
    const char* name;
    Json args;
    const char* messagePart;
    const char* code;
  } cases[] = {
      {"storage.get", Json::object(), "missing field \"key\"", "invalid-argument"},
      {"storage.get", {{"key", 3}}, "invalid arguments for storage.get", "invalid-argument"},
      {"log", {{"level", "loud"}, {"message", "m"}}, "\"loud\" is not a LogLevel", "invalid-argument"},
      {"log", {{"level", "info"}, {"message", "throw"}}, "failed: boom", "internal"},
      {"storage.set", {{"key", "k"}, {"value", "v"}}, "not available", "internal"},
  };
  for (const auto& c : cases) {
    auto reply = run(d, c.name, c.args);
    EXPECT_EQ(reply["ok"], false) << c.name;
    EXPECT_NE(reply["error"]["message"].get<std::string>().find(c.messagePart), std::string::npos) << reply.dump();
    EXPECT_EQ(reply["error"]["code"], c.code) << reply.dump();
  }
  // A cloud reply's status travels with its code; its body stays in the core.
  auto http = run(d, "storage.get", {{"key", "offline"}});
  // The expected error has no member for the body text "down"; only message, code and status reach
  // the reply.
  EXPECT_EQ(http["error"], Json::parse(R"({"message":"Service unavailable","code":"unavailable","status":503})"));
}

struct NotACommand {
  static constexpr std::string_view name = "nope";
  struct Args {
    friend void from_json(const Json&, Args&) {}
  };
  using Result = std::nullptr_t;
};

TEST(BridgeDispatcher, HandlersOutsideTheCatalogueAreAProgrammingError) {
  Dispatcher d;
  EXPECT_THROW(d.onSync<NotACommand>([](NotACommand::Args) -> Result<std::nullptr_t> { return nullptr; }), std::logic_error);
}

}  // namespace
}  // namespace orlavin::bridge
