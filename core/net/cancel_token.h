#pragma once
// A cancellation token for network requests. Copies share one state; cancel() may be called
// from any thread, and every request started with the token (before or after the call) ends
// at once with a cancellation error. A default-constructed token is a fresh, live token.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orlavin::net {

class CancelToken {
 public:
  CancelToken();

  // Cancels every request that holds the token, now and later. Idempotent.
  void cancel() const;
  bool cancelled() const;

  // For the network thread: `onCancel` runs once when the token is cancelled (at once, on the
  // calling thread, when it already is). Returns a subscription id for unsubscribe().
  std::uint64_t subscribe(std::function<void()> onCancel) const;
  void unsubscribe(std::uint64_t id) const;

 private:
  struct State {
    std::mutex mutex;
    bool cancelled = false;                                             // guarded by mutex
    std::uint64_t nextId = 1;                                           // guarded by mutex
    std::vector<std::pair<std::uint64_t, std::function<void()>>> subs;  // guarded by mutex
  };
  std::shared_ptr<State> state_;
};

}  // namespace orlavin::net
