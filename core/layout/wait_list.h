#pragma once
// Coroutines on the core loop waiting for a condition of a service (a page computed, the
// cache ready). The service calls notify() after each change; a waiter whose condition then
// holds resumes, through its own executor, never inside notify().

#include <functional>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/store/unique_function.h"

namespace orlavin::layout {

class WaitList {
 public:
  WaitList() = default;
  WaitList(const WaitList&) = delete;
  WaitList& operator=(const WaitList&) = delete;
  ~WaitList() { close(); }

  // True once `ready` holds (checked at once, then after every notify); false when the list
  // is closed first.
  asio::awaitable<bool> wait(std::function<bool()> ready);

  void notify();
  // Resumes every waiter with false; later waits answer false at once.
  void close();

  bool closed() const { return closed_; }
  std::size_t size() const { return waiters_.size(); }

 private:
  struct Waiter {
    std::function<bool()> ready;
    store::UniqueFunction<void(bool)> resume;
  };
  std::vector<Waiter> waiters_;
  bool closed_ = false;
};

}  // namespace orlavin::layout
