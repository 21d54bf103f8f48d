#pragma once
// A session over a test client, with every end it announces recorded.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/account/session.h"
#include "core/base/test_dir.h"
#include "core/net/test_harness.h"
#include "core/settings/key_value_store.h"

namespace orlavin::account::testing {

struct SessionTest : ::testing::Test {
  SessionTest() {
    h.registry.setSessionProvider(session);
    session->setEndedListener([this](SessionEnd reason) { ended.push_back(reason); });
  }
  net::testing::ClientHarness h;
  TestDir dir;
  KeyValueStore settings{dir.path() / "settings.json"};
  std::shared_ptr<Session> session = std::make_shared<Session>(h.session, settings);
  std::vector<SessionEnd> ended;
};

}  // namespace orlavin::account::testing
