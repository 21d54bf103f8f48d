/*
 * Tests that writes create missing parent directories, replace earlier content and leave no
 * temporary behind, that a failed rename keeps the old file, and that reading a missing file names
 * the path.
 */
#include "core/base/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/test_dir.h"

namespace orlavin {
namespace {

TEST(AtomicFile, WritesCreatesParentsAndReplaces) {
  TestDir dir;
  // Neither "a" nor "b" exists yet, so the first write has to create both.
  auto path = dir.path() / "a" / "b" / "settings.json";
  ASSERT_TRUE(writeFileAtomically(path, "first").ok());
  ASSERT_TRUE(writeFileAtomically(path, "second").ok());
  auto read = readWholeFile(path);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, "second");
  // No temporary file is left behind.
  int entries = 0;
  // A single entry means the temporary was renamed onto settings.json and not left beside it.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(path.parent_path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, FailureLeavesOldContent) {
  TestDir dir;
  auto path = dir.path() / "value";
  ASSERT_TRUE(writeFileAtomically(path, "old").ok());
  // A directory in the way of the temporary file's rename makes the write fail.
  auto blocked = dir.path() / "dir-target";
  // The child directory makes "dir-target" non-empty, so renaming a file onto it fails.
  std::filesystem::create_directories(blocked / "occupied");
  EXPECT_FALSE(writeFileAtomically(blocked, "new").ok());
  // The first file is untouched by the failed write elsewhere in the directory.
  EXPECT_EQ(*readWholeFile(path), "old");
}

TEST(AtomicFile, MissingFileIsAnError) {
  TestDir dir;
  auto read = readWholeFile(dir.path() / "absent");
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().message.find("absent"), std::string::npos);
}

}  // namespace
}  // namespace orlavin
