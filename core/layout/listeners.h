#pragma once
// Callback lists of the core loop's services: listeners are called synchronously, in
// registration order; a listener removed while the list is being called is not called.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orlavin::layout {

// Ends a registration when reset or destroyed. Outliving the list is harmless.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }

 private:
  std::function<void()> cancel_;
};

template <class... Args>
class ListenerList {
 public:
  using Listener = std::function<void(const Args&...)>;

  Subscription subscribe(Listener listener) {
    const std::uint64_t id = nextId_++;
    entries_->push_back({id, std::make_shared<Listener>(std::move(listener))});
    std::weak_ptr<std::vector<Entry>> weak = entries_;
    return Subscription([weak, id] {
      if (auto entries = weak.lock()) std::erase_if(*entries, [id](const Entry& e) { return e.id == id; });
    });
  }

  void notify(const Args&... args) {
    const std::vector<Entry> snapshot = *entries_;
    for (const Entry& entry : snapshot) {
      const bool stillThere =
          std::any_of(entries_->begin(), entries_->end(), [&](const Entry& e) { return e.id == entry.id; });
      if (stillThere) (*entry.listener)(args...);
    }
  }

  void clear() { entries_->clear(); }
  bool empty() const { return entries_->empty(); }

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Listener> listener;
  };
  std::shared_ptr<std::vector<Entry>> entries_ = std::make_shared<std::vector<Entry>>();
  std::uint64_t nextId_ = 1;
};

}  // namespace orlavin::layout
