/*
 * Checks that parseFileAsync, awaited on an io_context, resumes the coroutine on the thread
 * running that context. It also checks that both a successful parse and an unsupported-format
 * error come back through it.
 */
#include "core/formats/parse_file_async.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <thread>

#include "core/base/test_dir.h"

namespace orlavin {
namespace {

TEST(ParseFileAsync, ParsesOffTheLoopAndResumesOnIt) {
  TestDir dir;
  std::ofstream(dir.path() / "a.txt") << "hello";
  asio::io_context loop;
  std::optional<Result<ParseResult>> got;
  std::thread::id resumedOn;
  asio::co_spawn(
      loop,
      [&]() -> asio::awaitable<void> {
        auto parsing = parseFileAsync(dir.path() / "a.txt");
        got.emplace(co_await std::move(parsing));
        resumedOn = std::this_thread::get_id();
        auto op = parseFileAsync(dir.path() / "a.doc");
        auto failed = co_await std::move(op);
        EXPECT_EQ(failed.error().message, "Unsupported file format: .doc");
      },
      asio::detached);
  // run() returns only after both parses have completed, because each worker holds work on the
  // loop; resumedOn should therefore match this thread.
  loop.run();
  ASSERT_TRUE(got && got->ok());
  EXPECT_EQ((*got)->text, u"hello");
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace orlavin
