#pragma once
// A stand-in AI provider for tests: a loopback server that speaks the chat-completion
// protocol on kFakeProviderPath. Each test scripts what it answers — a model's content
// wrapped in a completion, an error status with its body, a reply slower than the test's
// time-out — and reads back the requests it received, headers and body as sent.

#include <string>
#include <vector>

#include "core/net/test_server.h"

namespace orlavin::ai::testing {

inline constexpr const char* kFakeProviderPath = "/v1/chat/completions";

class FakeProvider {
 public:
  // The full endpoint address ("http://127.0.0.1:PORT/v1/chat/completions").
  std::string endpoint() const { return server.origin() + kFakeProviderPath; }
  std::string origin() const { return server.origin(); }

  // Answers 200 with a completion whose first choice's message content is `content`.
  void answer(const std::string& content, int delayMs = 0);
  // Answers `status` with `body` as it is.
  void fail(int status, const std::string& body);

  std::vector<net::testing::RecordedRequest> requests() const { return server.requests(); }
  net::testing::RecordedRequest last() const { return server.last(); }

  net::testing::TestServer server;
};

}  // namespace orlavin::ai::testing
