#include <gtest/gtest.h>

#include <future>

#include "core/app/core.h"
#include "core/base/test_dir.h"

namespace orlavin {
namespace {

struct NullSink : EventSink {
  void emit(std::string_view, const nlohmann::json&) override {}
};

nlohmann::json call(Core& core, std::string cmd, nlohmann::json args) {
  std::promise<nlohmann::json> reply;
  core.invoke(std::move(cmd), std::move(args), [&](nlohmann::json r) { reply.set_value(std::move(r)); });
  return reply.get_future().get();
}

// Malformed records are refused before anything reaches the cloud (the origin here is
// unreachable, so a request would fail with a network error instead).
TEST(PreferenceCommands, RefuseMalformedRecordsAndMissingBookIds) {
  TestDir dir;
  NullSink sink;
  Core core({dir.path(), "http://127.0.0.1:9", "orlavin://localhost", nullptr}, sink);
  core.start();
  struct Case {
    const char* cmd;
    nlohmann::json args;
    const char* message;
  };
  const Case cases[] = {
      {"preferences.save", {{"prefs", nlohmann::json::array({18})}}, "invalid arguments for preferences.save: expected an object"},
      {"preferences.save", {{"prefs", "fontSize=18"}}, "invalid arguments for preferences.save: expected an object"},
      {"preferences.save", {{"prefs", {{"fontSize", "large"}}}}, nullptr},
      {"bookSettings.save", {{"bookId", "b1"}, {"prefs", nullptr}}, "invalid arguments for bookSettings.save: expected an object"},
      {"bookSettings.save", {{"bookId", ""}, {"prefs", nlohmann::json::object()}}, "A book id is required"},
      {"bookSettings.get", {{"bookId", ""}}, "A book id is required"},
      {"bookSettings.delete", {{"bookId", ""}}, "A book id is required"},
  };
  for (const auto& c : cases) {
    auto reply = call(core, c.cmd, c.args);
    EXPECT_EQ(reply["ok"], false) << c.cmd << " " << c.args.dump();
    // A field of the wrong kind is refused by the declared record before any request.
    if (c.message) EXPECT_EQ(reply["error"]["message"], c.message) << c.cmd << " " << c.args.dump();
    else EXPECT_NE(reply["error"]["message"].get<std::string>().find("invalid arguments for"), std::string::npos);
  }
}

}  // namespace
}  // namespace orlavin
