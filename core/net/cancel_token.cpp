/*
 * Copies of a token share one mutex-guarded state: cancel() sets the flag once and takes the
 * callback list out, subscribe() queues a callback under an increasing id or runs it at once when
 * already cancelled, returning id 0, which unsubscribe() ignores.
 */
#include "core/net/cancel_token.h"

#include <algorithm>

namespace orlavin::net {

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
  std::vector<std::pair<std::uint64_t, std::function<void()>>> subs;
  {
    std::lock_guard lock(state_->mutex);
    // A second cancel finds the flag set and runs nothing, so each callback runs at most once.
    if (state_->cancelled) return;
    state_->cancelled = true;
    subs.swap(state_->subs);
  }
  // Outside the lock: a callback may unsubscribe or cancel another token.
  for (auto& [id, fn] : subs) fn();
}

bool CancelToken::cancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

std::uint64_t CancelToken::subscribe(std::function<void()> onCancel) const {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled) {
      std::uint64_t id = state_->nextId++;
      state_->subs.emplace_back(id, std::move(onCancel));
      return id;
    }
  }
  // Runs after the lock is released, so the callback may call back into this token without
  // deadlock.
  onCancel();
  return 0;
}

void CancelToken::unsubscribe(std::uint64_t id) const {
  if (id == 0) return;
  std::lock_guard lock(state_->mutex);
  auto& subs = state_->subs;
  subs.erase(std::remove_if(subs.begin(), subs.end(), [id](const auto& s) { return s.first == id; }), subs.end());
}

}  // namespace orlavin::net
