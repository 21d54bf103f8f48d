#pragma once
// Runs one awaitable to completion on the calling thread, for code outside the core loop:
// tests, orlavin-tool commands, benchmarks. Never call it on the core loop's thread or from
// inside a database transaction: it would wait for work that cannot run.

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <optional>
#include <utility>

namespace orlavin {

template <class T>
T runBlocking(asio::awaitable<T> task) {
  asio::io_context context;
  std::optional<T> value;
  std::exception_ptr failure;
  asio::co_spawn(
      context,
      [&value, task = std::move(task)]() mutable -> asio::awaitable<void> { value.emplace(co_await std::move(task)); },
      [&failure](std::exception_ptr e) { failure = e; });
  context.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*value);
}

}  // namespace orlavin
