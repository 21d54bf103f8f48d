#pragma once
// One-shot waiting on the core loop: a gate that opens once, and a load made once whose
// callers during the load wait for it.

#include <memory>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace orlavin {

// Opens once; every wait, before or after, returns when it is open.
class AsyncGate {
 public:
  explicit AsyncGate(asio::any_io_executor executor)
      : timer_(std::move(executor), asio::steady_timer::time_point::max()) {}

  void release() {
    open_ = true;
    timer_.cancel();
  }
  bool isOpen() const { return open_; }
  asio::awaitable<void> wait() {
    while (!open_) {
      auto waiting = timer_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
      co_await std::move(waiting);
    }
  }

 private:
  asio::steady_timer timer_;
  bool open_ = false;
};

// A list loaded once: the first caller loads (begin … finish); the others wait for it.
class LoadOnce {
 public:
  explicit LoadOnce(asio::any_io_executor executor) : done_(std::make_shared<AsyncGate>(std::move(executor))) {}

  bool notStarted() const { return state_ == State::NotStarted; }
  bool loading() const { return state_ == State::Loading; }
  bool loaded() const { return state_ == State::Loaded; }

  void begin() { state_ = State::Loading; }
  void finish() {
    state_ = State::Loaded;
    done_->release();
  }
  // Returns once the load has finished (at once when it has). The gate outlives its owner
  // while a wait is under way.
  asio::awaitable<void> wait() const {
    auto gate = done_;
    auto waiting = gate->wait();
    co_await std::move(waiting);
  }

 private:
  enum class State { NotStarted, Loading, Loaded };
  State state_ = State::NotStarted;
  std::shared_ptr<AsyncGate> done_;
};

}  // namespace orlavin
