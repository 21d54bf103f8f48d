/*
 * Tests applicationId. The default data directory, whether written plainly or with a redundant "."
 * segment, maps to the bare identifier. Other directories map to distinct, repeatable names that
 * begin with the identifier plus ".p" and that GIO accepts as application ids.
 */
#include "host/app_identity.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace orlavin::host {
namespace {

TEST(ApplicationId, TheUsualProfileIsTheIdentifierAndEveryOtherProfileHasItsOwnValidName) {
  const std::filesystem::path usual = "/home/ada/.local/share/com.orlavinread.desktop";
  EXPECT_EQ(applicationId("com.orlavinread.desktop", usual, usual), "com.orlavinread.desktop");
  EXPECT_EQ(applicationId("com.orlavinread.desktop", "/home/ada/.local/share/./com.orlavinread.desktop", usual),
            "com.orlavinread.desktop");

  const std::string a = applicationId("com.orlavinread.desktop", "/tmp/orlavin-e2e-a/data/com.orlavinread.desktop", usual);
  const std::string b = applicationId("com.orlavinread.desktop", "/tmp/orlavin-e2e-b/data/com.orlavinread.desktop", usual);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, applicationId("com.orlavinread.desktop", "/tmp/orlavin-e2e-a/data/com.orlavinread.desktop", usual));
  EXPECT_EQ(a.rfind("com.orlavinread.desktop.p", 0), 0u);
  for (const auto& id : {a, b}) EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
}

}  // namespace
}  // namespace orlavin::host
