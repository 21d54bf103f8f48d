/*
 * Tests buildOnContextThread. A build that throws must make the process exit with status 101 and
 * print the panic message, which a death test checks. A normal build must run with a stack of at
 * least 8 MiB and yield the expected name, identifier and a non-empty icon.
 */
#include "host/app_context.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orlavin::host {
namespace {

TEST(AppContextDeathTest, APanicWhileBuildingExitsWith101) {
  EXPECT_EXIT(buildOnContextThread([]() -> AppContext { throw std::runtime_error("broken resource index"); }),
              ::testing::ExitedWithCode(101), "generated application context panicked during creation");
}

TEST(AppContext, IsBuiltOnAThreadWithAnEightMebibyteStack) {
  const auto& table = embeddedResources();
  AppContext context = buildOnContextThread([&] {
    pthread_attr_t attr;
    size_t stack = 0;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    EXPECT_GE(stack, 8u * 1024u * 1024u);
    return buildAppContext(table, "http://127.0.0.1:8787");
  });
  EXPECT_EQ(context.productName, "Orlavin");
  EXPECT_EQ(context.identifier, "com.orlavinread.desktop");
  EXPECT_FALSE(context.iconPng.empty());
}

}  // namespace
}  // namespace orlavin::host
