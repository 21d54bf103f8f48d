/*
 * Tests that settings persist across reopening, that flush puts a change on disk, and that an
 * unparsable file is renamed aside while the store starts empty and writes afresh.
 */
#include "core/settings/key_value_store.h"

#include <gtest/gtest.h>

#include "core/base/atomic_file.h"
#include "core/base/json.h"
#include "core/base/test_dir.h"

namespace orlavin {
namespace {

TEST(KeyValueStore, ValuesSurviveReopening) {
  TestDir dir;
  auto file = dir.path() / "data" / "settings.json";
  {
    KeyValueStore store(file);
    EXPECT_FALSE(store.get("orlavin-theme").has_value());
    store.set("orlavin-theme", "dark");
    store.set("orlavin-ui-locale", "de");
    // Only the last value of a key reaches the file, so the reopened store must read "fr".
    store.set("orlavin-ui-locale", "fr");
    store.set("gone", "x");
    store.remove("gone");
  }  // destruction writes what is pending
  // Reopening reads the file that the destroyed store's writer finished before join returned.
  KeyValueStore reopened(file);
  EXPECT_EQ(reopened.get("orlavin-theme"), "dark");
  EXPECT_EQ(reopened.get("orlavin-ui-locale"), "fr");
  EXPECT_FALSE(reopened.get("gone").has_value());
}

TEST(KeyValueStore, FlushPutsChangesOnDisk) {
  TestDir dir;
  auto file = dir.path() / "settings.json";
  KeyValueStore store(file);
  store.set("orlavin-bookshelf-tab", R"({"state":{"active":"shelf"},"version":0})");
  store.flush();
  auto json = nlohmann::json::parse(*readWholeFile(file));
  EXPECT_EQ(json["orlavin-bookshelf-tab"], R"({"state":{"active":"shelf"},"version":0})");
}

TEST(KeyValueStore, UnreadableFileIsSetAsideAndStoreStartsEmpty) {
  TestDir dir;
  auto file = dir.path() / "settings.json";
  // Written with the atomic helper, so the file exists with unparsable content before the store
  // opens it.
  ASSERT_TRUE(writeFileAtomically(file, "{ not json").ok());
  KeyValueStore store(file);
  EXPECT_FALSE(store.get("orlavin-theme").has_value());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "settings.json.corrupt"));  // nothing lost
  store.set("orlavin-theme", "washi");
  store.flush();
  EXPECT_EQ(KeyValueStore(file).get("orlavin-theme"), "washi");
}

}  // namespace
}  // namespace orlavin
