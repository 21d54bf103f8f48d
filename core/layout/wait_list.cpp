/*
 * Parks coroutines until a predicate holds. wait() tests the predicate once and otherwise
 * suspends, storing the predicate with a resume callback that posts the result to the handler's
 * associated executor. notify() re-tests every parked predicate and resumes those that now hold
 * with true. close() resumes everything with false.
 */
#include "core/layout/wait_list.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace orlavin::layout {

asio::awaitable<bool> WaitList::wait(std::function<bool()> ready) {
  if (closed_) co_return false;
  if (ready()) co_return true;
  // `ready` lives in this coroutine's frame, so the reference is still valid when the initiation
  // runs at the co_await below.
  auto initiate = [this, &ready](auto handler) {
    auto executor = asio::get_associated_executor(handler);
    waiters_.push_back(Waiter{std::move(ready), [handler = std::move(handler), executor](bool value) mutable {
                                asio::post(executor, [handler = std::move(handler), value]() mutable {
                                  std::move(handler)(value);
                                });
                              }});
  };
  auto op = asio::async_initiate<const asio::use_awaitable_t<>&, void(bool)>(initiate, asio::use_awaitable);
  co_return co_await std::move(op);
}

void WaitList::notify() {
  std::vector<Waiter> due;
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    if (it->ready()) {
      due.push_back(std::move(*it));
      it = waiters_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& waiter : due) waiter.resume(true);
}

void WaitList::close() {
  closed_ = true;
  auto all = std::move(waiters_);
  // A moved-from vector is only valid but unspecified, so clear() makes size() read zero for
  // certain.
  waiters_.clear();
  for (auto& waiter : all) waiter.resume(false);
}

}  // namespace orlavin::layout
