#include "core/formats/parse_file_async.h"

#include <thread>
#include <utility>

#include "core/formats/parse_file.h"

namespace orlavin {

namespace {

// Starts the parse on its own thread; the completion runs on `executor`. Kept out of the
// coroutine so that no coroutine frame owns the captured path.
template <class Token>
auto asyncParseFile(asio::any_io_executor executor, std::filesystem::path file, Token&& token) {
  return asio::async_initiate<Token, void(Result<ParseResult>)>(
      [](auto handler, asio::any_io_executor executor, std::filesystem::path file) {
        auto work = asio::make_work_guard(executor);
        std::thread([executor, work = std::move(work), file = std::move(file),
                     handler = std::move(handler)]() mutable {
          Result<ParseResult> result = parseFile(file);
          asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
          });
        }).detach();
      },
      token, std::move(executor), std::move(file));
}

}  // namespace

asio::awaitable<Result<ParseResult>> parseFileAsync(std::filesystem::path file) {
  auto executor = co_await asio::this_coro::executor;
  auto op = asyncParseFile(executor, file, asio::use_awaitable);
  co_return co_await std::move(op);
}

}  // namespace orlavin
